#pragma once

#include <juce_core/juce_core.h>

namespace Vorq::PresetDocumentKeys
{

// Every key of the preset document, as written and read: the root's, the preset's and a point's.
inline const juce::Identifier preset { "preset" };
inline const juce::Identifier name { "name" }, categoryPath { "categoryPath" }, numPoints { "numPoints" },
    states { "states" }, modulation { "modulation" };
inline const juce::Identifier freq { "freq" }, q { "q" }, gain { "gain" }, drive { "drive" }, satType { "satType" };

inline const juce::Identifier* const all[] { &preset, &name, &categoryPath, &numPoints, &states, &modulation,
                                             &freq, &q, &gain, &drive, &satType };

} // namespace Vorq::PresetDocumentKeys
