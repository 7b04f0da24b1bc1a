#pragma once

#include "core/VorqAudioProcessorWrapper.h"
#include "editor/NativeFunctionTable.h"
#include "JsonKeys.h"
#include "TableCall.h"

#include <gtest/gtest.h>

namespace Vorq::ModulationFunctionsTest
{

using Args = juce::Array<juce::var>;
using VorqTest::keysOf;

// A processor as the page sees it: functions are called by name as the browser calls them, and the
// backend log starts empty so each test sees only its own lines.
class ModulationFunctions : public ::testing::Test
{
protected:
    ModulationFunctions() { processor.getAndClearBackendLogs(); }

    juce::var call (const char* name, const Args& args = {})
    {
        return PageTest::callThroughTable (processor, name, args);
    }

    juce::StringArray takeLogs() { return processor.getAndClearBackendLogs(); }

    ModulationManager& manager() { return processor.modulationManager; }

    // The whole modulation state as text: the record of "nothing changed".
    juce::String stateText() { return juce::JSON::toString (manager().toVar(), true); }

    VorqAudioProcessorWrapper processor;
};

// The first element of a "getModulators" reply with this type and id; void when none.
inline juce::var findListed (const juce::var& list, int type, int id)
{
    if (const auto* elements = list.getArray())
        for (const auto& element : *elements)
            if (static_cast<int> (element["type"]) == type && static_cast<int> (element["id"]) == id)
                return element;

    return {};
}

} // namespace Vorq::ModulationFunctionsTest
