#include "WindowTestSupport.h"
#include "diagnostics/LoopbackHttpServer.h"

#include <cstdlib>

// The shipped page in the plug-in window, used as a person would by
// real-page/driver.js: what the page showed, checked against what the plug-in
// holds.
namespace
{

using namespace VorqGuiTest;

struct RealPageTest : PluginWindowTest
{
    void SetUp() override
    {
        if (environmentFolder (assetVariable()) == juce::File())
            GTEST_SKIP() << assetVariable() << " is not set: the page was not built when CMake ran";
        PluginWindowTest::SetUp();
        // The page reports its script errors through the plug-in: here they stay on this machine.
        ASSERT_TRUE (VorqHost::setReportServiceForTesting (environmentFolder ("VORQ_BUNDLE"), reportService.baseUrl()));
    }
    const char* assetVariable() const override { return "VORQ_REAL_PAGE_ASSETS"; }

    juce::String errorReports() const
    {
        juce::StringArray bodies;
        for (const auto& request : reportService.requests())
            bodies.add (request.path + " " + request.body.substring (0, 500));
        return bodies.joinIntoString ("\n");
    }

    Vorq::DiagnosticsTest::LoopbackHttpServer reportService { 200 };

    // The module's own state inside the host's: "currentPresetName", "modulationState" and the parameters.
    std::unique_ptr<juce::XmlElement> moduleState() { return VorqHost::moduleXmlOf (hosted->getState()); }
};

juce::String describe (const juce::var& value) { return juce::JSON::toString (value, true).substring (0, 2000); }

// True when some band of a differs from the same band of b in frequency, gain or Q.
bool bandsDiffer (const juce::var& a, const juce::var& b)
{
    if (! a.isArray() || ! b.isArray() || a.size() != b.size())
        return true;
    for (int i = 0; i < a.size(); ++i)
        for (const char* key : { "freq", "gain", "q" })
            if (std::abs ((double) a[i][key] - (double) b[i][key]) > 1.0e-6)
                return true;
    return false;
}

TEST_F (RealPageTest, RealPageLoadsAPresetMovesMorphAndModulatesIt)
{
    const auto morphAtStart = parameter ("Morph");
    float morphAfterDrag = -1.0f, morphWhileModulated = -1.0f;
    juce::String presetInStateAfterPick;
    std::unique_ptr<juce::XmlElement> stateWhileModulated;
    reports.onReport = [&] (const juce::String& what)
    {
        // The host's view at the moment the page reports, while the page waits.
        if (what == "presetShown")
            if (auto state = moduleState())
                presetInStateAfterPick = state->getStringAttribute ("currentPresetName");
        if (what == "morphMoved")
            morphAfterDrag = parameter ("Morph");
        if (what == "done")
        {
            morphWhileModulated = parameter ("Morph");
            stateWhileModulated = moduleState();
        }
    };

    window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
    ASSERT_NE (window->getEditor(), nullptr);
    const bool finished = runUntil ([] { return reports.find ("done") != nullptr || reports.find ("failed") != nullptr; }, 90000);
    // Kept whatever happened: the window as the driver left it, the LFO running.
    saveScreenshot (*window, "real-page-" + editionName() + ".png");
    ASSERT_TRUE (finished) << "the driver never finished; reports: " << reports.names()
                           << "\nlast: " << (reports.list.empty() ? juce::String() : describe (reports.list.back().second));
    if (const auto* failed = reports.find ("failed"))
        FAIL() << "step \"" << (*failed)["step"].toString() << "\" failed: " << (*failed)["error"].toString()
               << "\nsteps done: " << describe ((*failed)["steps"]);

    // A preset of another category, picked from the list, is the plug-in's current preset.
    const auto& ready = *reports.find ("ready");
    const auto& picked = *reports.find ("presetShown");
    const auto name = picked["name"].toString();
    EXPECT_NE (name, ready["preset"].toString());
    EXPECT_NE (picked["category"].toString(), picked["from"]["category"].toString());
    EXPECT_EQ (picked["shownName"].toString(), name);
    EXPECT_EQ (picked["shownCategory"].toString(), picked["category"].toString() + " /");
    EXPECT_EQ (picked["currentPresetName"].toString(), name);
    EXPECT_EQ (presetInStateAfterPick, name);
    EXPECT_TRUE (picked["presetChanged"].getArray() != nullptr && picked["presetChanged"].getArray()->contains (name))
        << describe (picked["presetChanged"]);
    EXPECT_GE ((int) picked["ticks"], 2) << "the preset's states are marked on Morph";

    // The drag from a fifth to seven tenths of the strip moved the host's parameter there.
    const auto& moved = *reports.find ("morphMoved");
    EXPECT_NEAR (morphAfterDrag, 0.7f, 0.02f) << describe (moved);
    EXPECT_GT (std::abs (morphAfterDrag - morphAtStart), 0.3f);
    EXPECT_NEAR ((double) moved["after"], 0.7 * 127.0, 2.0) << describe (moved);

    // Pro: after a state is added or removed in the preset editor the plug-in plays the working
    // preset as it now is (what "Update sound" recomputes), not the bands from before.
    if (isPro())
    {
        const auto* edited = reports.find ("statesChanged");
        ASSERT_NE (edited, nullptr) << reports.names();
        const auto changes = (*edited)["changes"];
        ASSERT_EQ (changes.size(), 2) << describe (changes);
        for (int i = 0; i < changes.size(); ++i)
        {
            const auto& change = changes[i];
            EXPECT_TRUE ((bool) change["banded"]) << "no band update after the change: " << describe (change);
            EXPECT_FALSE (bandsDiffer (change["afterChange"], change["afterUpdate"])) << describe (change);
            EXPECT_TRUE (bandsDiffer (change["before"], change["afterUpdate"])) << "the change moves what plays at this Morph: "
                                                                                 << describe (change);
        }
    }

    // The LFO the page added holds the Morph target, enabled at 2 Hz, in the plug-in's own state.
    const auto lfoId = (int) (*reports.find ("lfoAdded"))["id"].toString().getIntValue();
    ASSERT_NE (stateWhileModulated, nullptr);
    const auto modulation = juce::JSON::parse (stateWhileModulated->getStringAttribute ("modulationState"));
    const juce::var* lfo = nullptr;
    if (const auto* lfos = modulation["lfos"].getArray())
        for (const auto& entry : *lfos)
            if ((int) entry["id"] == lfoId)
                lfo = &entry;
    ASSERT_NE (lfo, nullptr) << describe (modulation);
    EXPECT_TRUE ((bool) (*lfo)["enabled"]);
    EXPECT_NEAR ((double) (*lfo)["rate"], 2.0, 1.0e-6);
    ASSERT_EQ ((*lfo)["targets"].size(), 1) << describe (*lfo);
    EXPECT_EQ ((*lfo)["targets"][0]["targetId"].toString(), "morph");
    EXPECT_NEAR ((double) (*lfo)["targets"][0]["depth"], 0.8, 1.0e-6);
    // Modulation moves what plays, never the parameter the host automates.
    EXPECT_NEAR (morphWhileModulated, morphAfterDrag, 1.0e-4f);

    // Every menu shows its text whole as this window draws it: its content (the text with the room
    // the system theme gives it) within its box, and a line of its text within its padding. Each kind
    // of card is read, and the choices a fresh card shows are among the menus read.
    const auto* menusRead = reports.find ("menus");
    ASSERT_NE (menusRead, nullptr) << reports.names();
    const auto menus = (*menusRead)["menus"];
    juce::StringArray places, texts;
    for (int i = 0; i < menus.size(); ++i)
    {
        const auto& menu = menus[i];
        const auto what = menu["where"].toString() + " \"" + menu["name"].toString() + "\" showing \"" + menu["text"].toString()
                        + "\": " + describe (menu);
        places.addIfNotAlreadyThere (menu["where"].toString());
        texts.add (menu["text"].toString());
        EXPECT_LE ((double) menu["scrollHeight"], (double) menu["clientHeight"]) << what;
        EXPECT_GE ((double) menu["clientHeight"] - (double) menu["padding"] + 0.5, (double) menu["line"]) << what;
    }
    for (const char* place : { "lfo", "envelope", "steps", "mseg", "main" })
        EXPECT_TRUE (places.contains (place)) << place << " among " << places.joinIntoString (", ");
    if (isPro())
        EXPECT_TRUE (places.contains ("band")) << places.joinIntoString (", ");
    for (const char* text : { "Sine", "Hz", "Morph", "Peak", "Main input", "High-pass", "1/16", "Loop", "Linear", "1 bar" })
        EXPECT_TRUE (texts.contains (text)) << text << " among " << texts.joinIntoString (", ");

    // The drawn curve held still while only the spectra moved, and moved with the LFO.
    const auto& done = *reports.find ("done");
    const auto still = done["still"], moving = done["moving"];
    EXPECT_GT ((double) still["coverage"], 0.5) << "the curve spans the display";
    EXPECT_LT ((double) still["largest"], 0.5) << describe (still);
    EXPECT_GE ((int) moving["distinctCurves"], 3) << describe (moving);
    EXPECT_GT ((double) moving["largestDistance"], 3.0) << describe (moving);
    EXPECT_GE ((int) moving["ghostPositions"], 3) << "the modulated Morph is shown";
    // The plug-in's bands themselves changed over time.
    EXPECT_GE ((int) moving["distinctBandSets"], 3);
    const auto bandSets = moving["bandSets"];
    ASSERT_GE (bandSets.size(), 2) << describe (moving);
    for (int i = 1; i < bandSets.size(); ++i)
        EXPECT_TRUE (bandsDiffer (bandSets[0], bandSets[i])) << describe (bandSets);
    EXPECT_EQ (done["pageErrors"].size(), 0) << describe (done["pageErrors"]);
    EXPECT_EQ (errorReports(), juce::String()) << "the page reported script errors";
    std::cout << "\"" << name << "\" (" << picked["category"].toString() << "), Morph " << morphAfterDrag
              << "; still curve moved " << (double) still["largest"] << " px; with the LFO " << (int) moving["distinctCurves"]
              << " curves of " << (int) moving["snapshots"] << " snapshots, up to " << (double) moving["largestDistance"]
              << " px apart, " << (int) moving["distinctBandSets"] << " band sets in " << (int) moving["bandEvents"]
              << " events\nsteps: " << describe (done["steps"]) << "\n";
}

//==============================================================================
// The shipped page in an archive whose script the plug-in refuses (past its
// size cut), with a probe in the driver's place that reports what the window
// shows before and after everything has loaded.
struct DamagedPageTest : PluginWindowTest
{
    void SetUp() override
    {
        const auto realPage = environmentFolder ("VORQ_REAL_PAGE_ASSETS");
        if (realPage == juce::File())
            GTEST_SKIP() << "VORQ_REAL_PAGE_ASSETS is not set: the page was not built when CMake ran";
        const auto archives = realPage.findChildFiles (juce::File::findFiles, false, "*.zip");
        ASSERT_EQ (archives.size(), 1) << realPage.getFullPathName();
        ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
        writeDamagedCopy (archives[0], folder.getFile().getChildFile (archives[0].getFileName()));
        setenv (assetVariable(), folder.getFile().getFullPathName().toRawUTF8(), 1);
        PluginWindowTest::SetUp();
    }
    void TearDown() override
    {
        PluginWindowTest::TearDown();
        unsetenv (assetVariable());
        folder.getFile().deleteRecursively();
    }
    const char* assetVariable() const override { return "VORQ_DAMAGED_PAGE_ASSETS"; }

    static void writeDamagedCopy (const juce::File& from, const juce::File& to)
    {
        // Characters beyond ASCII travel as \uXXXX text, independent of the bridge's text handling.
        static const char* const probe = R"js((() => {
    const backend = window.__JUCE__.backend;
    const ascii = (text) => (text || "").replace(/[\u0080-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
    const report = (what, data) => backend.emitEvent("__juce__invoke", { name: "vorqTestReport", params: [what, data], resultId: 1000000 });
    report("beforeLoad", { text: ascii(document.body.textContent.trim()) });
    addEventListener("load", () => setTimeout(() => report("afterLoad", { bodyClass: document.body.className, text: ascii(document.body.textContent) }), 0));
})();
)js";
        juce::ZipFile source (from);
        juce::ZipFile::Builder builder;
        for (int i = 0; i < source.getNumEntries(); ++i)
        {
            const auto name = source.getEntry (i)->filename;
            std::unique_ptr<juce::InputStream> entry (source.createStreamForEntry (i));
            ASSERT_NE (entry, nullptr) << name;
            auto text = entry->readEntireStreamAsString();
            if (name == "index.html")
                text = text.replace ("driver.js", "probe.js");
            else if (name == "app.js")
                text = juce::String::repeatedString (" ", 2 * 1024 * 1024);   // well past the plug-in's size cut
            else if (name == "driver.js")
                continue;
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name, {});
        }
        builder.addEntry (new juce::MemoryInputStream (probe, strlen (probe), false), 9, "probe.js", {});
        juce::FileOutputStream out (to);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    juce::TemporaryFile folder { "vorq-damaged-page" };
};

TEST_F (DamagedPageTest, APageWhoseScriptIsRefusedSaysTheWindowCouldNotStart)
{
    window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
    ASSERT_NE (window->getEditor(), nullptr);
    const bool loaded = runUntil ([] { return reports.find ("afterLoad") != nullptr; }, 30000);
    saveScreenshot (*window, "damaged-page-" + editionName() + ".png");
    ASSERT_TRUE (loaded) << "reports: " << reports.names();

    // The page's own text reads as UTF-8, not as "Loadingâ€¦".
    ASSERT_NE (reports.find ("beforeLoad"), nullptr);
    EXPECT_EQ ((*reports.find ("beforeLoad"))["text"].toString(), "Loading\\u2026");
    const auto& after = *reports.find ("afterLoad");
    EXPECT_EQ (after["bodyClass"].toString(), "page-failed") << after["text"].toString();
    EXPECT_TRUE (after["text"].toString().contains ("The Vorq window could not start")) << after["text"].toString();
    EXPECT_TRUE (after["text"].toString().contains ("(app.js)")) << after["text"].toString();
}

} // namespace
