// Writes the fuzz targets' seed inputs, made by the module's own code so
// that they follow the formats as they are now:
//
//   VorqFuzzSeedCorpus <folder>
//
// <folder>/native_args: sessions of calls the page makes, in the target's
//     input format (a byte for the function, its arguments as JSON);
// <folder>/state: the state the processor saves after each session;
// <folder>/modulation: the modulation text of each of those states;
// <folder>/preset: the user preset files the sessions' saves wrote;
// <folder>/crash_report: reports written by the crash report writer, with
//     stack traces of this program's real (mangled) names;
// <folder>/archive: small archives of the page's file names, stored and
//     compressed, written by JUCE's zip writer (quicker to mutate than the
//     shipped page).
// The factory presets and the shipped page archive are seeds as they are.

#include "FuzzSupport.h"

#include "core/VorqAudioProcessorWrapper.h"
#include "diagnostics/CrashReportFile.h"
#include "diagnostics/CrashReporter.h"
#include "editor/NativeFunctionTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    // One call the page makes: the function's name as the native function table lists it, and its
    // arguments exactly as the seed file carries them.
    struct Call
    {
        // Must equal a name in the native function table, or indexOf ends the program with status
        // 1.
        const char* name;
        // Written as an array, since the replay hands the parsed array to the handler as its
        // argument list.
        const char* arguments;   // JSON text of the argument list
    };

    // A named run of calls; the name becomes the seed's file name in native_args and state, and
    // with ".json" in modulation.
    struct Session
    {
        const char* name;
        // Run in order on one processor, so later calls rely on earlier ones, e.g.
        // addModulatorTarget on id 1 after addModulator has made it.
        std::vector<Call> calls;
    };

    // What the page calls, with arguments as it sends them.
    const std::vector<Session> sessions {
        { "start", { { "sayHello", "[]" }, { "getPresetNames", "[]" }, { "getCurrentPresetName", "[]" },
                     { "getCurrentPresetData", "[]" }, { "getModulationSidebarCollapsed", "[]" },
                     { "getModulators", "[]" }, { "getSidechainStatus", "[]" }, { "getUndoRedoState", "[]" },
                     { "getBackendLogs", "[]" }, { "getEditModeStatus", "[]" } } },
        { "preset", { { "loadPreset", "[\"AM Radio\"]" }, { "getCurrentPresetData", "[]" }, { "undo", "[]" },
                      { "redo", "[]" }, { "loadPreset", "[\"Filter Sweep\"]" }, { "setModulationSidebarCollapsed", "[false]" },
                      { "getModulationOffsets", "[]" }, { "hasModulatorsFor", "[\"morph\"]" } } },
        { "lfo", { { "loadPreset", "[\"808 Character\"]" }, { "addModulator", "[]" },
                   { "setModulatorConfig", "[1, 2.5, 1, 3, 4, true, 0.25, 2, true]" },
                   { "addModulatorTarget", "[1, \"morph\", 0.5]" }, { "addModulatorTarget", "[1, \"gain\", -0.25]" },
                   { "setModulatorTargetDepth", "[1, \"morph\", 0.75]" }, { "getModulatorLfoValue", "[1]" },
                   { "removeModulatorTarget", "[1, \"gain\"]" }, { "getModulators", "[]" } } },
        { "envelope", { { "addEnvelopeFollower", "[]" },
                        { "setEnvelopeFollowerConfig", "[1, 10, 150, 1.5, 1, true, 1, true, 0, 800]" },
                        { "addEnvelopeFollowerTarget", "[1, \"drive\", 0.5]" },
                        { "setEnvelopeFollowerTargetDepth", "[1, \"drive\", 0.3]" },
                        { "getEnvelopeFollowerValue", "[1]" }, { "getSidechainStatus", "[]" } } },
        { "steps", { { "addStepSequencer", "[]" }, { "setStepSequencerConfig", "[1, 8, 0.1, 3, false, true]" },
                     { "setStepSequencerStepValue", "[1, 2, 0.75]" }, { "setStepSequencerStepValue", "[1, 7, -0.5]" },
                     { "getStepSequencerStepValue", "[1, 2]" }, { "addStepSequencerTarget", "[1, \"q\", 0.5]" },
                     { "setStepSequencerTargetDepth", "[1, \"q\", 1]" }, { "getStepSequencerValue", "[1]" } } },
        { "mseg", { { "addMSEG", "[]" }, { "setMSEGConfig", "[1, 2000, 3, true, false, 1, true]" },
                    { "setMSEGPoints", "[1, [{\"time\": 0, \"value\": 0, \"curveType\": 0, \"curveTension\": 0},"
                                       " {\"time\": 0.5, \"value\": 1, \"curveType\": 1, \"curveTension\": 0.4},"
                                       " {\"time\": 1, \"value\": 0, \"curveType\": 2, \"curveTension\": -0.4}]]" },
                    { "addMSEGPoint", "[1, 0.25, 0.5, 0, 0]" }, { "updateMSEGPoint", "[1, 1, 0.3, 0.6, 1, 0.2]" },
                    { "removeMSEGPoint", "[1, 2]" }, { "addMSEGTarget", "[1, \"morph\", 0.5]" },
                    { "setMSEGTargetDepth", "[1, \"morph\", -0.5]" }, { "getMSEGValue", "[1]" } } },
        { "all-kinds", { { "addModulator", "[]" }, { "addEnvelopeFollower", "[]" }, { "addStepSequencer", "[]" },
                         { "addMSEG", "[]" }, { "addModulatorTarget", "[1, \"morph\", 0.5]" },
                         { "addEnvelopeFollowerTarget", "[2, \"gain\", 0.5]" },
                         { "addStepSequencerTarget", "[3, \"q\", 0.5]" }, { "addMSEGTarget", "[4, \"drive\", 0.5]" },
                         { "removeStepSequencer", "[3]" }, { "removeModulator", "[1]" } } },
        { "edit", { { "enterEditMode", "[\"AM Radio\"]" }, { "getWorkingPreset", "[]" }, { "setEditStateIndex", "[1]" },
                    { "updateEQPoint", "[1, 0, 440, 1.2, 3, 0.2, \"tanh\"]" }, { "addState", "[]" },
                    { "reorderState", "[0, 2]" }, { "removeState", "[2]" }, { "setEditMorphPreview", "[true]" },
                    { "renameWorkingPreset", "[\"My Radio\"]" }, { "saveUserPreset", "[\"User/Radio\"]" },
                    { "exitEditMode", "[]" } } },
        { "new-preset", { { "addModulator", "[]" }, { "addModulatorTarget", "[1, \"morph\", 0.5]" },
                          { "createNewPreset", "[\"Fresh Start\", 6]" }, { "enterEditMode", "[]" },
                          { "updateEQPoint", "[0, 2, 1000, 0.7, -6, 0, \"none\"]" },
                          { "updateEQPoint", "[-1, -1, 0, 0, 0]" }, { "setEditMorphPreview", "[false]" },
                          { "saveUserPreset", "[\"User\"]" }, { "getUserPresetsPath", "[]" } } },
        { "desktop", { { "openUrlInBrowser", "[\"https://olmetstudios.com/\"]" }, { "revealUserPresetsFolder", "[]" },
                       { "rescanPresets", "[]" } } },
        { "page-error", { { "reportJsError", "[{\"message\": \"TypeError: x is undefined\", \"source\": \"app.js\","
                                             " \"line\": 12, \"column\": 5, \"stack\": \"at f (app.js:12:5)\","
                                             " \"userAgent\": \"Mozilla/5.0\"}]" } } },
    };

    // Finds a function's position in the native function table by a linear scan, comparing names
    // as juce::String.
    int indexOf (const char* name)
    {
        const auto table = Vorq::nativeFunctionTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (juce::String (table[i].name) == name)
                return (int) i;
        // A name the table lacks stops the whole run with status 1 rather than writing a seed with
        // a wrong function byte.
        std::fprintf (stderr, "%s is not in the table\n", name);
        std::exit (1);
    }

    // Makes the parent folder first, so the nested paths under the output folder need not exist;
    // either failure ends the program with status 1.
    void write (const juce::File& file, const void* data, size_t size)
    {
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            std::exit (1);
        }
    }

    // Writes the UTF-8 bytes without a terminating zero; the length is the byte count, so "é"
    // counts as two.
    void write (const juce::File& file, const juce::String& text)
    {
        write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Two passes over the same calls: one encodes them as the native-args target reads its input,
    // the other plays them on a fresh processor and saves what they left behind.
    void writeSession (const Session& session, const juce::File& out)
    {
        juce::MemoryOutputStream input;
        for (const auto& call : session.calls)
            input << (char) indexOf (call.name) << call.arguments << "\n";
        write (out.getChildFile ("native_args").getChildFile (session.name), input.getData(), input.getDataSize());

        // A new processor per session, so each saved state holds only that session's calls; the
        // sessions' saveUserPreset calls write the user preset files that main gathers afterwards.
        Vorq::VorqAudioProcessorWrapper processor;
        for (const auto& call : session.calls)
        {
            const auto arguments = juce::JSON::parse (call.arguments);
            // The handler gets the processor and the argument array, as the page's calls reach it.
            Vorq::nativeFunctionTable()[(size_t) indexOf (call.name)].handler (processor, *arguments.getArray());
        }

        juce::MemoryBlock state;
        // The state blob a host would receive; it becomes a seed for the state target.
        processor.getStateInformation (state);
        write (out.getChildFile ("state").getChildFile (session.name), state.getData(), state.getSize());
        // The modulation manager's own text of the same processor, written as JSON.
        write (out.getChildFile ("modulation").getChildFile (juce::String (session.name) + ".json"),
               juce::JSON::toString (processor.modulationManager.toVar()));
    }

    // Builds a zip of the given name and content pairs, every entry with one compression level: 0
    // stores entries as they are, 9 deflates most.
    void writeArchive (const juce::File& file, int compressionLevel, const std::vector<std::pair<const char*, const char*>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content, std::strlen (content), true), compressionLevel, name,
                              juce::Time (2026, 0, 1, 12, 0));
        juce::MemoryOutputStream zip;
        // A failed zip write ends the program with status 1, without a message.
        if (! builder.writeToStream (zip, nullptr))
            std::exit (1);
        write (file, zip.getData(), zip.getDataSize());
    }

    // A report as the fault handler writes it, its stack trace taken a few
    // calls deep so that it holds names of ours and of the libraries.
    __attribute__ ((noinline)) juce::String reportFromHere (const char* exception)
    {
        // Static, so the 16 KiB buffer is not on the stack of the frames being traced.
        static char trace[16 * 1024];
        // Captured here, so the trace's frames include this function and whichever callers reached
        // it.
        Vorq::CrashReporter::captureStackTrace ({}, trace, sizeof (trace));

        Vorq::CrashSnapshot snapshot;
        Vorq::CrashSnapshot::store (snapshot.pluginVersion, VORQ_VERSION_STRING);
        // The build date comes from the compiler, so the report's text differs between builds.
        Vorq::CrashSnapshot::store (snapshot.buildDate, __DATE__);
        Vorq::CrashSnapshot::store (snapshot.osName, "Linux");
        Vorq::CrashSnapshot::store (snapshot.hostName, "Console Host");
        Vorq::CrashSnapshot::store (snapshot.hostVersion, "1.0");
        // The breadcrumbs hold a quote, a backslash, UTF-8 bytes and a tab, characters the
        // report's JSON text has to escape.
        for (const auto* line : { "Loaded preset: AM Radio", "Morph \"x\" \\ 0.5", "\xc3\xa9t\xc3\xa9\tdone" })
            snapshot.breadcrumbs.add (line, std::strlen (line));

        // The report goes to a file in the private folder and is read back, so the seed is the
        // writer's own output byte for byte.
        const auto file = VorqFuzz::privateFolder().getChildFile ("report").getChildFile ("crash_report.json");
        if (! snapshot.setReportFile (file) || ! Vorq::CrashReportFile::write (snapshot, exception, trace, 1767225600123))
        {
            std::fprintf (stderr, "the crash report writer wrote nothing\n");
            std::exit (1);
        }
        return file.loadFileAsString();
    }

    // Builds the report from inside std::sort's comparator, so the stack trace passes through
    // standard library frames between this program's own names.
    __attribute__ ((noinline)) juce::String reportThroughTheStandardLibrary()
    {
        juce::String report;
        std::vector<int> values { 3, 1, 2 };
        std::sort (values.begin(), values.end(), [&] (int a, int b)
        {
            // Only the first comparison writes the report; sorting three values always makes at
            // least one comparison.
            if (report.isEmpty())
                report = reportFromHere ("ACCESS_VIOLATION");
            return a < b;
        });
        return report;
    }
} // namespace

// Expects exactly one argument, the output folder, and returns 2 with a usage line otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    VorqFuzz::setUp();
    // A relative argument resolves against the working directory; an absolute one is used as
    // given.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    // Sessions run first: their saves write the user preset files collected just below.
    for (const auto& session : sessions)
        writeSession (session, out);

    const auto users = Vorq::PresetManager::getUserPresetsFolder();
    // Searches the user presets folder and its subfolders for every .json file and copies each
    // into preset under its bare file name.
    for (const auto& file : users.findChildFiles (juce::File::findFiles, true, "*.json"))
        write (out.getChildFile ("preset").getChildFile (file.getFileName()), file.loadFileAsString());

    // Two reports: one traced straight from main, one traced from within std::sort.
    write (out.getChildFile ("crash_report").getChildFile ("stack-overflow.json"), reportFromHere ("STACK_OVERFLOW"));
    write (out.getChildFile ("crash_report").getChildFile ("access-violation.json"), reportThroughTheStandardLibrary());

    // A small page of the same file names as the shipped one; app.js holds a non-ASCII character.
    const std::vector<std::pair<const char*, const char*>> page {
        { "index.html", "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"styles.css\"></head>"
                        "<body><script src=\"app.js\"></script></body></html>" },
        { "app.js", "\"use strict\";window.__JUCE__&&console.log(\"\u00e9\");" },
        { "styles.css", "body{background:#12121f}" },
        { "spectrumData.json", "{\"input\":[-60,-48],\"output\":[-58,-50]}" },
    };
    // Level 0 stores the entries and level 9 deflates them, so the two archives carry the same
    // page through both entry methods.
    writeArchive (out.getChildFile ("archive").getChildFile ("page-stored.zip"), 0, page);
    writeArchive (out.getChildFile ("archive").getChildFile ("page-deflated.zip"), 9, page);
    // Holds a folder entry, a backslash separator, nested paths and a UTF-8 file name.
    writeArchive (out.getChildFile ("archive").getChildFile ("folders.zip"), 6,
                  { { "assets/", "" }, { "assets/app.js", "1;" }, { "assets\\icon.svg", "<svg/>" }, { "fonts/a.woff2", "wOF2" },
                    { "\xc3\xa9t\xc3\xa9.json", "{}" } });

    // Waits for the crash reporter's uploads to end before main returns.
    Vorq::CrashReporter::getInstance().waitForUploads();
    return 0;
}
