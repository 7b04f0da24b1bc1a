#pragma once

#include "platform/Platform.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace VorqTest
{

// Points the user's application-data folder at a fresh temporary folder for
// one test and removes it afterwards: no test touches the real user folder.
class TemporaryUserFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = createFreshTemporaryFolder ("vorq-user-folder-test");
        ASSERT_TRUE (root.isDirectory());
        appData = root.getChildFile ("appdata");
        ASSERT_TRUE (appData.createDirectory().wasOk());
        previousAppData = Vorq::Platform::getUserApplicationDataFolder();
        Vorq::Platform::setUserApplicationDataFolderForTesting (appData);
    }

    void TearDown() override
    {
        // Back to the suite's own temporary folder, never the real one.
        Vorq::Platform::setUserApplicationDataFolderForTesting (previousAppData);
        root.deleteRecursively();
    }

    juce::File userPresets() const { return appData.getChildFile ("Vorq").getChildFile ("User Presets"); }

    // Every file below the temporary root, as paths relative to it.
    juce::StringArray filesBelowRoot() const
    {
        juce::StringArray paths;
        for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (root));
        paths.sort (false);
        return paths;
    }

    // Every file, folder and link below the temporary root (links not entered),
    // as paths relative to it.
    juce::StringArray entriesBelowRoot() const
    {
        juce::StringArray paths;
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.add (entry.getRelativePathFrom (root));
        paths.sort (false);
        return paths;
    }

    // The temporary root holds appdata/ and this sibling, which a path
    // escaping the user presets folder would reach first.
    juce::File root, appData;

private:
    juce::File previousAppData;
};

} // namespace VorqTest
