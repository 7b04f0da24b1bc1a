#include "diagnostics/CrashReporter.h"
#include "platform/Platform.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
    juce::File suiteHome;
}

juce::File VorqTest::suiteApplicationDataFolder() { return suiteHome; }

std::function<bool (const juce::String&)> VorqTest::inertDesktopOpener()
{
    return [] (const juce::String&) { return true; };
}

// JUCE's message manager and singletons must exist for processors to be built.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // Every processor built here installs the crash reporter: keep its report
    // file out of the real home folder and its uploads on this machine.
    const auto home = juce::File::createTempFile ("vorq-test-home");
    home.createDirectory();
    suiteHome = home;
    Vorq::Platform::setUserApplicationDataFolderForTesting (home);
    // No test may start a file manager or a browser.
    Vorq::Platform::setDesktopOpenerForTesting (VorqTest::inertDesktopOpener());
    Vorq::CrashReporter::getInstance().setServicesForTesting ({ "http://127.0.0.1:9", {}, 1000 });

    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
