/*
 * Builds the shared decibel-to-gain lookup table during static initialisation and registers the
 * processor's parameters in a value-tree layout. The table has one entry per 0.1 dB, starting at
 * -102.4 dB, and decibelGainFromTable truncates each gain to the entry at or below it.
 * ProcessorParameters adds each parameter to the layout, which takes ownership, and keeps a raw
 * pointer to it for later reads.
 */
#include "core/SharedConstants.h"

#include <cmath>

namespace Vorq
{

namespace
{
    std::array<float, decibelGainTableSize> buildDecibelGainTable()
    {
        std::array<float, decibelGainTableSize> table {};
        for (int i = 0; i < decibelGainTableSize; ++i)
        {
            // Single precision throughout, as the stored factors are defined.
            const float exponent = static_cast<float> (i - 1024) * 0.1f / 20.0f;
            table[(size_t) i] = std::pow (10.0f, exponent);
        }
        return table;
    }

    template <typename Parameter, typename... Args>
    Parameter* addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, Args&&... args)
    {
        auto parameter = std::make_unique<Parameter> (std::forward<Args> (args)...);
        // The pointer is taken before the move; the object itself stays where it is when ownership
        // passes to the layout.
        auto* raw = parameter.get();
        layout.add (std::move (parameter));
        return raw;
    }

    juce::AudioParameterFloatAttributes labelled (const juce::String& label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label);
    }

    // Choice parameters store indices into these lists, so a default index of 1 below means "2x"
    // or "12 dB/oct".
    const juce::StringArray oversamplingChoices { "Off", "2x", "4x", "8x", "16x" };
    const juce::StringArray slopeChoices { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" };
    const juce::StringArray scaleKeyChoices { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const juce::StringArray scaleTypeChoices { "Off", "Major", "Minor", "Harmonic Min", "Penta Maj", "Penta Min", "Blues" };
} // namespace

const std::array<float, decibelGainTableSize> decibelGainTable = buildDecibelGainTable();

float decibelGainFromTable (float gainDb) noexcept
{
    // Maps -102.4 dB to 0 and each 0.1 dB to one step; 0 dB gives 1024, the unity entry.
    const float position = (gainDb + 102.4f) * 10.0f;
    // NaN compares false both ways and lands on entry 0, like any gain below the table.
    if (! (position >= 0.0f))
        return decibelGainTable.front();
    // Gains at or past the last entry clamp to it.
    if (position >= (float) (decibelGainTableSize - 1))
        return decibelGainTable.back();
    // Truncation picks the entry at or below, so a gain between two steps uses the lower one.
    return decibelGainTable[(size_t) static_cast<int> (position)];
}

juce::AudioParameterFloat* addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                        const juce::ParameterID& id,
                                        const juce::String& name,
                                        juce::NormalisableRange<float> range,
                                        float defaultValue,
                                        const juce::AudioParameterFloatAttributes& attributes)
{
    return addParameter<juce::AudioParameterFloat> (layout, id, name, range, defaultValue, attributes);
}

ProcessorParameters::ProcessorParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    using Range = juce::NormalisableRange<float>;
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Bool = juce::AudioParameterBool;

    // Morph moves in whole steps from 0 to 127; the final 1.0 is a linear skew.
    morph = addToLayout (layout, ParamIDs::morph, "Morph", Range (0.0f, 127.0f, 1.0f, 1.0f), 0.0f, labelled ({}));
    gainScale = addToLayout (layout, ParamIDs::gainScale, "Intensity", Range (0.0f, 3.0f, 0.01f, 1.0f), 1.0f, labelled ("x"));
    qScale = addToLayout (layout, ParamIDs::qScale, "Sharpness", Range (-3.0f, 3.0f, 0.01f, 1.0f), 0.0f, labelled ({}));
    driveScale = addToLayout (layout, ParamIDs::driveScale, "Drive", Range (0.0f, 3.0f, 0.01f, 1.0f), 0.1f, labelled ("x"));
    inputGain = addParameter<Float> (layout, ParamIDs::inputGain, "Input Gain", Range (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f, labelled ("dB"));
    outputGain = addParameter<Float> (layout, ParamIDs::outputGain, "Output Gain", Range (-24.0f, 24.0f, 0.1f, 1.0f), 0.0f, labelled ("dB"));
    mix = addParameter<Float> (layout, ParamIDs::mix, "Mix", Range (0.0f, 100.0f, 0.1f, 1.0f), 100.0f, labelled ("%"));
    oversamplingFactor = addParameter<Choice> (layout, ParamIDs::oversamplingFactor, "Oversampling", oversamplingChoices, 1);
    // Skew 0.3 gives more of the control's travel to the low end of 20 Hz to 20 kHz.
    highpassFreq = addParameter<Float> (layout, ParamIDs::highpassFreq, "Highpass Freq", Range (20.0f, 20000.0f, 1.0f, 0.3f), 80.0f, labelled ("Hz"));
    lowpassFreq = addParameter<Float> (layout, ParamIDs::lowpassFreq, "Lowpass Freq", Range (20.0f, 20000.0f, 1.0f, 0.3f), 10000.0f, labelled ("Hz"));
    highpassSlope = addParameter<Choice> (layout, ParamIDs::highpassSlope, "Highpass Slope", slopeChoices, 1);
    lowpassSlope = addParameter<Choice> (layout, ParamIDs::lowpassSlope, "Lowpass Slope", slopeChoices, 1);
    highpassEnabled = addParameter<Bool> (layout, ParamIDs::highpassEnabled, "Highpass Enabled", false);
    lowpassEnabled = addParameter<Bool> (layout, ParamIDs::lowpassEnabled, "Lowpass Enabled", false);
    bypass = addParameter<Bool> (layout, ParamIDs::bypass, "Bypass", false);
    delta = addParameter<Bool> (layout, ParamIDs::delta, "Delta", false);
    // The scale key defaults to index 0, "C", and the scale type to index 0, "Off".
    scaleKey = addParameter<Choice> (layout, ParamIDs::scaleKey, "Scale Key", scaleKeyChoices, 0);
    scaleType = addParameter<Choice> (layout, ParamIDs::scaleType, "Scale Type", scaleTypeChoices, 0);
}

} // namespace Vorq
