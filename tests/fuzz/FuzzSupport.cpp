#include "FuzzSupport.h"

#include "diagnostics/CrashReporter.h"
#include "platform/FatalSignals.h"
#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// Defaults the sanitizers' runtimes ask for at start (unused without them);
// ASAN_OPTIONS and UBSAN_OPTIONS given at run time still win.
//
// A text reader stops at its string's terminator. One that reads on past it,
// into the slack at the end of the string's allocation, reads whatever the
// allocator left there, and AddressSanitizer says nothing. New memory filled
// with a letter ('a') makes such a reader (a name, a number) run on to the
// allocation's end, where it does.
extern "C" const char* __asan_default_options()
{
    return "malloc_fill_byte=97";
}

// Where undefined behaviour happened, not only that it did.
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

namespace VorqFuzz
{
namespace
{
    juce::File folder;
    pid_t owner = 0;
    // Never destroyed: the fuzzer ends the process from inside a run.
    juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;

    void removePrivateFolder()
    {
        // Only the process that made it: a forked child exits through here too.
        if (getpid() == owner)
            folder.deleteRecursively();
    }
} // namespace

void setUp()
{
    if (const char* locale = std::getenv ("VORQ_FUZZ_LOCALE"); locale != nullptr && *locale != 0)
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
        {
            std::fprintf (stderr, "VORQ_FUZZ_LOCALE names a locale this machine does not have: %s\n", locale);
            std::exit (2);
        }
    }

    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile ("vorq-fuzz-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }
    folder = juce::File (juce::String (pattern));
    owner = getpid();
    std::atexit (removePrivateFolder);

    Vorq::Platform::setUserApplicationDataFolderForTesting (folder.getChildFile ("config"));
    Vorq::Platform::setDesktopOpenerForTesting ([] (const juce::String&) { return true; });
    Vorq::CrashReporter::getInstance().setServicesForTesting ({ "http://127.0.0.1:9", {}, 1000 });
}

juce::File privateFolder()
{
    return folder;
}

void leaveFaultsToTheFuzzer()
{
    Vorq::Platform::uninstallFatalFaultHandler();
}

void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "\n==> %s\n", what);
    if (detail.isNotEmpty())
        std::fprintf (stderr, "%s\n", detail.substring (0, 2000).toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

juce::String describeDifference (const juce::String& expected, const juce::String& actual)
{
    int at = 0;
    for (auto a = expected.getCharPointer(), b = actual.getCharPointer(); ! a.isEmpty() && *a == *b; ++a, ++b)
        ++at;
    const auto around = [at] (const juce::String& text) { return text.substring (std::max (0, at - 120), at + 200); };
    return "they part at character " + juce::String (at) + " of " + juce::String (expected.length()) + " and "
           + juce::String (actual.length()) + ":\n  " + around (expected) + "\n  " + around (actual);
}

bool writeFile (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk() || ! out.write (data, size))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

} // namespace VorqFuzz
