#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

// Backend-log number forms: the default form has up to six significant digits
// (80, -3.5, 44100, 0.1); the two-decimal form is fixed (0.62, 0.00).
inline juce::String formatNumber (double value) { return juce::String (value, 0); }
inline juce::String formatTwoDecimals (double value) { return juce::String (value, 2); }
inline juce::String formatSwitch (float value) { return value >= 0.5f ? "ON" : "OFF"; }

} // namespace Vorq
