/*
 * Gathers the values several parts of the plug-in share: the parameter IDs, a tenth-of-a-dB gain
 * table with its lookup, the default preset name, a build-supplied server address and typed
 * parameter pointers. The processor builds ProcessorParameters from its layout before moving that
 * layout into the parameter tree, so the pointers outlive the move only because the tree takes
 * over the same parameter objects.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

namespace Vorq
{

namespace ParamIDs
{
    // Each ID carries version hint 1. The processor looks parameters up in its tree by this string
    // and saved state is keyed by it too, so renaming one loses its stored value.
    inline const juce::ParameterID morph { "morph", 1 };
    inline const juce::ParameterID gainScale { "gainScale", 1 };
    inline const juce::ParameterID qScale { "qScale", 1 };
    inline const juce::ParameterID driveScale { "driveScale", 1 };
    inline const juce::ParameterID inputGain { "inputGain", 1 };
    inline const juce::ParameterID outputGain { "outputGain", 1 };
    inline const juce::ParameterID mix { "mix", 1 };
    inline const juce::ParameterID oversamplingFactor { "oversamplingFactor", 1 };
    inline const juce::ParameterID highpassFreq { "highpassFreq", 1 };
    inline const juce::ParameterID lowpassFreq { "lowpassFreq", 1 };
    inline const juce::ParameterID highpassSlope { "highpassSlope", 1 };
    inline const juce::ParameterID lowpassSlope { "lowpassSlope", 1 };
    inline const juce::ParameterID highpassEnabled { "highpassEnabled", 1 };
    inline const juce::ParameterID lowpassEnabled { "lowpassEnabled", 1 };
    inline const juce::ParameterID bypass { "bypass", 1 };
    inline const juce::ParameterID delta { "delta", 1 };
    inline const juce::ParameterID scaleKey { "scaleKey", 1 };
    inline const juce::ParameterID scaleType { "scaleType", 1 };
} // namespace ParamIDs

// One entry per 0.1 dB step from -102.4 to +102.4 dB is 2048 steps plus both ends. For a gain of g
// dB the entry is (g + 102.4) × 10, so 0 dB is entry 1024 and -6.05 dB falls to entry 963.
inline constexpr int decibelGainTableSize = 2049;

// Linear factors for whole tenths of a dB, -102.4 dB (entry 0) to +102.4 dB (entry 2048).
extern const std::array<float, decibelGainTableSize> decibelGainTable;

// Band gains play from the table: quantised down to the 0.1 dB grid, held at its ends.
float decibelGainFromTable (float gainDb) noexcept;

inline const juce::String defaultPresetName { "Basic 4-Band Morph" };
// Set from a build-time macro, so this header only compiles where that macro is defined.
inline const juce::String devServerUrl { VORQ_DEV_SERVER_URL };

// Typed, non-owning pointers to the 18 parameters, which the layout owns.
struct ProcessorParameters
{
    explicit ProcessorParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    juce::AudioParameterFloat* morph = nullptr;
    juce::AudioParameterFloat* gainScale = nullptr;
    juce::AudioParameterFloat* qScale = nullptr;
    juce::AudioParameterFloat* driveScale = nullptr;
    juce::AudioParameterFloat* inputGain = nullptr;
    juce::AudioParameterFloat* outputGain = nullptr;
    juce::AudioParameterFloat* mix = nullptr;
    juce::AudioParameterChoice* oversamplingFactor = nullptr;
    juce::AudioParameterFloat* highpassFreq = nullptr;
    juce::AudioParameterFloat* lowpassFreq = nullptr;
    juce::AudioParameterChoice* highpassSlope = nullptr;
    juce::AudioParameterChoice* lowpassSlope = nullptr;
    juce::AudioParameterBool* highpassEnabled = nullptr;
    juce::AudioParameterBool* lowpassEnabled = nullptr;
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* delta = nullptr;
    juce::AudioParameterChoice* scaleKey = nullptr;
    juce::AudioParameterChoice* scaleType = nullptr;
};

juce::AudioParameterFloat* addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                        const juce::ParameterID& id,
                                        const juce::String& name,
                                        juce::NormalisableRange<float> range,
                                        float defaultValue,
                                        const juce::AudioParameterFloatAttributes& attributes);

} // namespace Vorq
