// A process that builds a processor (which installs the crash reporter), leaves
// a few breadcrumbs and then dies the way it is told to. The crash tests run
// it and read what it left behind.
//
//   CrashChild <mode> <application-data folder> [<marker file>]

#include "core/VorqAudioProcessorWrapper.h"
#include "diagnostics/CrashReporter.h"
#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Named functions, so the stack trace shows where each crash happened. They do
// undefined things on purpose: the undefined-behaviour sanitizer would stop the
// process first, with an exit code instead of the signal under test. Nor may the
// thread or address sanitizer put its own calls inside them: the stack can run
// out in one of those, and the innermost frame would then be the sanitizer's.
#define VORQ_CRASH_ON_PURPOSE __attribute__ ((noinline, no_sanitize ("undefined", "thread", "address")))

namespace VorqCrashChild
{
    volatile int* volatile nowhere = nullptr;
    volatile int zero = 0;
    volatile int one = 1;
    volatile bool keepGoing = true;
    int markerFile = -1;

    VORQ_CRASH_ON_PURPOSE int crashThroughNullPointer()
    {
        return *nowhere;
    }

    VORQ_CRASH_ON_PURPOSE int overflowTheStack (int depth)
    {
        volatile char frame[256];
        frame[0] = (char) depth;
        if (! keepGoing)
            return frame[0];
        return overflowTheStack (depth + 1) + frame[0];
    }

    VORQ_CRASH_ON_PURPOSE int divideByZero()
    {
        // Both operands unknown to the compiler, so a real division runs.
        return one / zero;
    }

    VORQ_CRASH_ON_PURPOSE void executeIllegalInstruction()
    {
        __builtin_trap();
    }

    VORQ_CRASH_ON_PURPOSE void abortTheProcess()
    {
        std::abort();
    }

    // Stands for a host's own crash handler: leaves a mark, then lets the
    // process die of its signal.
    void hostHandler (int signalNumber)
    {
        const char mark[] = "host handler ran";
        [[maybe_unused]] const auto written = write (markerFile, mark, sizeof (mark) - 1);
        signal (signalNumber, SIG_DFL);
    }
}

int main (int argc, char** argv)
{
    using namespace VorqCrashChild;
    if (argc < 3)
        return 2;
    const juce::String mode (argv[1]);

    // No core file for the crashes we are about to make.
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);

    if (argc > 3)
    {
        markerFile = open (argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        signal (SIGSEGV, hostHandler);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    Vorq::Platform::setUserApplicationDataFolderForTesting (juce::File (juce::String (argv[2])));
    // Nothing leaves the machine, whatever the build's service address.
    Vorq::CrashReporter::getInstance().setServicesForTesting ({ "http://127.0.0.1:9", {}, 1000 });

    Vorq::VorqAudioProcessorWrapper processor;
    Vorq::CrashReporter::getInstance().setHostInfo ("VST3", {});
    for (int i = 1; i <= 52; ++i)
        processor.applyPreset ("Crumb " + juce::String (i));
    processor.applyPreset ("Last \"one\"\t\\");

    if (mode == "null")
        return crashThroughNullPointer();
    if (mode == "stack")
        return overflowTheStack (0);
    if (mode == "divide")
        return divideByZero();
    if (mode == "illegal")
        executeIllegalInstruction();
    if (mode == "abort")
        abortTheProcess();
    return 3;
}
