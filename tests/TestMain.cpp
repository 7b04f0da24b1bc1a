#include "diagnostics/CrashReporter.h"
#include "platform/Platform.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <stdlib.h>

namespace
{
    juce::File suiteHome;
}

juce::File VorqTest::suiteApplicationDataFolder() { return suiteHome; }

std::function<bool (const juce::String&)> VorqTest::inertDesktopOpener()
{
    return [] (const juce::String&) { return true; };
}

juce::File VorqTest::createFreshTemporaryFolder (const char* prefix)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

// JUCE's message manager and singletons must exist for processors to be built.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    // Every processor built here installs the crash reporter: keep its report
    // file out of the real home folder and its uploads on this machine.
    const auto home = VorqTest::createFreshTemporaryFolder ("vorq-test-home");
    suiteHome = home;
    Vorq::Platform::setUserApplicationDataFolderForTesting (home);
    // No test may start a file manager or a browser.
    Vorq::Platform::setDesktopOpenerForTesting (VorqTest::inertDesktopOpener());
    Vorq::CrashReporter::getInstance().setServicesForTesting ({ "http://127.0.0.1:9", {}, 1000 });

    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
