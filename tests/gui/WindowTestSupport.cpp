/*
 * Provides the fixture and helpers shared by the window tests. SetUp loads the bundle named by
 * VORQ_BUNDLE and installs hooks that pass each page report to PageReports::receive with the
 * global reports as context. It then sets the layout, prepares at 48 kHz with 512-sample blocks
 * and starts AudioLoop. TearDown closes the window first, then stops the audio thread, and only
 * then releases the plug-in. The loop helpers pump JUCE's dispatch loop in slices of at most 5 ms,
 * and the /proc readers count child processes and describe them and open descriptors for failure
 * messages.
 */
#include "WindowTestSupport.h"

#include <set>

namespace VorqGuiTest
{

juce::File environmentFolder (const char* name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (name, {}));
}

// When VORQ_EDITION is unset the edition is "Pro", and isPro needs an exact match.
juce::String editionName() { return juce::SystemStats::getEnvironmentVariable ("VORQ_EDITION", "Pro"); }
bool isPro() { return editionName() == "Pro"; }

// One global collector outlives every test, so SetUp clears it at the start of each test.
PageReports reports;

// Returns the first report with that name in arrival order, or null when none has arrived.
const juce::var* PageReports::find (const juce::String& what) const
{
    for (const auto& [name, data] : list)
        if (name == what)
            return &data;
    return nullptr;
}

// A "step" report is shown with its name field. For example, ready, a step named x and done give:
// ready, step "x", done.
juce::String PageReports::names() const
{
    juce::StringArray all;
    for (const auto& [name, data] : list)
        all.add (name == "step" ? "step \"" + data["name"].toString() + "\"" : name);
    return all.isEmpty() ? juce::String ("none") : all.joinIntoString (", ");
}

// The payload is a JSON array of a name and its data. The report is stored before onReport runs,
// so the callback can already find it.
void PageReports::receive (void* context, const char* json)
{
    auto& self = *static_cast<PageReports*> (context);
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (json));
    self.list.emplace_back (parsed[0].toString(), parsed[1]);
    if (self.onReport)
        self.onReport (parsed[0].toString());
}

AudioLoop::AudioLoop (VorqHost::HostedPlugin& pluginToRun) : hosted (pluginToRun)
{
    // Each block is two channels of 512 noise samples in [-0.25, 0.25), from a fixed seed. The 5
    // ms sleep comes on top of processing time, which bounds the block rate at under 200 per
    // second.
    thread = std::thread ([this]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::Random random (3);
        while (running.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.5f);
            hosted.process (buffer);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
}

AudioLoop::~AudioLoop()
{
    // Joining here stops process() calls before TearDown releases the plug-in.
    running = false;
    thread.join();
}

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    // The predicate is checked once more after the loop, so a success in the last slice still
    // counts.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

void dispatchFor (int milliseconds)
{
    // The do-while always pumps at least one slice, even for 0 ms, and short waits use shorter
    // slices: dispatchFor(2) pumps 2 ms at a time.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmin (5, milliseconds));
    while (juce::Time::getMillisecondCounter() < end);
}

// On time-out this returns the last sample, which may still exceed the baseline, so the caller's
// checks can report the difference.
VorqHost::ProcessCounts waitForCountsBackTo (const VorqHost::ProcessCounts& baseline, int boundMs)
{
    VorqHost::ProcessCounts counts;
    runUntil ([&]
    {
        counts = VorqHost::ProcessCounts::now();
        return counts.children <= baseline.children && counts.threads <= baseline.threads
               && counts.fileDescriptors <= baseline.fileDescriptors;
    }, boundMs);
    return counts;
}

juce::String describeFileDescriptors()
{
    juce::StringArray targets;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                           juce::File::findFilesAndDirectories))
        targets.add (entry.getFile().getLinkedTarget().getFullPathName());
    targets.sort (false);
    return targets.joinIntoString ("\n");
}

// Each thread's children file only lists the children that this thread started, so every task is
// read. Non-numeric tokens are skipped.
std::vector<int> childProcessIds()
{
    std::vector<int> ids;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                          juce::File::findDirectories))
        for (const auto& id : juce::StringArray::fromTokens (task.getFile().getChildFile ("children").loadFileAsString(), true))
            if (id.containsOnly ("0123456789") && id.getIntValue() > 0)
                ids.push_back (id.getIntValue());
    return ids;
}

juce::String describeChildProcesses()
{
    // cmdline separates the arguments with NULs.
    const auto commandLine = [] (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        for (size_t i = 0; i < data.getSize(); ++i)
            if (data[i] == 0)
                data[i] = ' ';
        return data.toString().trimEnd();
    };
    juce::StringArray lines;
    for (const auto id : childProcessIds())
    {
        const auto process = juce::File ("/proc").getChildFile (juce::String (id));
        // The search begins after ") " because the name field before it may contain spaces. The
        // next word is the one-letter process state.
        const auto state = process.getChildFile ("stat").loadFileAsString().fromFirstOccurrenceOf (") ", false, false)
                               .upToFirstOccurrenceOf (" ", false, false);
        // A zombie has no command line left, only its name.
        const auto name = process.getChildFile ("comm").loadFileAsString().trim();
        lines.add (juce::String (id) + " " + name + " (" + state + "): " + commandLine (process.getChildFile ("cmdline")));
    }
    return lines.isEmpty() ? juce::String ("none") : lines.joinIntoString ("\n");
}

void PluginWindowTest::SetUp()
{
    juce::String error;
    const auto bundle = environmentFolder ("VORQ_BUNDLE");
    hosted = VorqHost::HostedPlugin::load (bundle, error);
    ASSERT_NE (hosted, nullptr) << error;
    // Hooks need the bundle and the asset folder named by the environment. The reports are reset
    // afterwards because the collector is global.
    ASSERT_TRUE (VorqHost::installWindowTestHooks (bundle, environmentFolder (assetVariable()), &PageReports::receive, &reports));
    reports.list.clear();
    reports.onReport = nullptr;
    ASSERT_TRUE (hosted->setLayout (VorqHost::makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
    hosted->prepare (48000.0, 512);
    audio = std::make_unique<AudioLoop> (*hosted);
}

void PluginWindowTest::TearDown()
{
    window.reset();
    audio.reset();
    // SetUp may have stopped at its first ASSERT, which leaves hosted null.
    if (hosted != nullptr)
        hosted->release();
    reports.onReport = nullptr;
}

void saveScreenshot (juce::Component& component, const juce::String& name)
{
    const auto image = VorqHost::captureWindow (component);
    ASSERT_TRUE (image.isValid());
    // The page drew: a flat window would be one colour.
    std::set<juce::uint32> colours;
    // Every seventh pixel is sampled in each direction, and more than ten distinct ARGB values
    // count as a drawn page.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 10u) << "the window shows no page";

    const auto folder = environmentFolder ("VORQ_ARTEFACTS");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    // The old file is deleted first because JUCE's FileOutputStream appends to an existing file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out));
    std::cout << "screenshot: " << file.getFullPathName() << "\n";
}

} // namespace VorqGuiTest
