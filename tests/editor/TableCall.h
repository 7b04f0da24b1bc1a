#pragma once

#include "editor/NativeFunctionTable.h"

#include <gtest/gtest.h>

namespace Vorq::PageTest
{

// Calls a page function through the edition's table by its name, as the
// browser does: a row bound to another handler then fails that function's checks.
inline juce::var callThroughTable (VorqAudioProcessor& processor, const char* name, const juce::Array<juce::var>& args)
{
    for (const auto& row : nativeFunctionTable())
        if (juce::String (row.name) == name)
            return row.handler (processor, args);
    ADD_FAILURE() << name << " is not registered";
    return {};
}

} // namespace Vorq::PageTest
