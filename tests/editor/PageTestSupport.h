#pragma once

#include "core/ProcessorTestSupport.h"
#include "editor/NativeFunctionTable.h"
#include "TableCall.h"
#include "platform/Platform.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace Vorq::PageTest
{

// A processor as the page sees it, with the user's folders redirected to a
// fresh temporary folder and the desktop replaced by a recorder: nothing here
// touches the real home folder or starts a program.
struct PageFixture : ::testing::Test
{
    VorqAudioProcessorWrapper processor;
    juce::File appData;

    void SetUp() override
    {
        appData = VorqTest::createFreshTemporaryFolder ("vorq-page-test");
        ASSERT_TRUE (appData.isDirectory());
        Platform::setUserApplicationDataFolderForTesting (appData);
        Platform::setDesktopOpenerForTesting ([this] (const juce::String& target)
        {
            const std::lock_guard<std::mutex> lock (openedMutex);
            opened.push_back (target);
            return true;
        });
    }

    void TearDown() override
    {
        Platform::setDesktopOpenerForTesting (VorqTest::inertDesktopOpener());
        Platform::setUserApplicationDataFolderForTesting (VorqTest::suiteApplicationDataFolder());
        appData.deleteRecursively();
    }

    std::vector<juce::String> takeOpened()
    {
        const std::lock_guard<std::mutex> lock (openedMutex);
        return std::exchange (opened, {});
    }

    juce::var call (const char* name, const juce::Array<juce::var>& args = {})
    {
        return callThroughTable (processor, name, args);
    }

    // Stands in for the host: sets the value as automation does, then saves the
    // state, which writes pending values into the parameter tree.
    void hostSets (const juce::ParameterID& id, float plainValue)
    {
        ProcessorTest::setPlain (processor, id, plainValue);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
    }

    float plainValue (const juce::ParameterID& id)
    {
        return processor.parameterState.getRawParameterValue (id.getParamID())->load();
    }

    juce::Array<EQPoint> bands()
    {
        const juce::SpinLock::ScopedLockType lock (processor.bandSnapshotLock);
        return processor.bandSnapshot;
    }

private:
    std::mutex openedMutex;
    std::vector<juce::String> opened;
};

inline bool samePoints (const juce::Array<EQPoint>& a, const juce::Array<EQPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].freq != b[i].freq || a[i].q != b[i].q || a[i].gain != b[i].gain
            || a[i].drive != b[i].drive || a[i].satType != b[i].satType)
            return false;
    return true;
}

// The reply as the page receives it: JUCE's JSON text of the value.
inline juce::String jsonOf (const juce::var& reply)
{
    return juce::JSON::toString (reply, true);
}

} // namespace Vorq::PageTest
