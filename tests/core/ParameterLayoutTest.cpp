/*
 * Pins the processor's parameter layout and two shared helpers. Expected rows for each float and
 * choice parameter are compared with the parameter tree through the ProcessorParameterTest
 * fixture, which looks parameters up by ID. The order and version hint of all 18 parameters, and
 * the typed pointers in processor.parameters, are checked against the same tree. The decibel gain
 * table is checked at a few entries and for strict growth, and its lookup for rounding and
 * clamping, infinities and NaN included. A last test checks the default preset name and the form
 * of the development server address.
 */
#include "core/VorqAudioProcessorWrapper.h"

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;

// The expected construction values of one float parameter. They are compared exactly below, so
// each must equal the stored float bit for bit.
struct FloatRow
{
    const juce::ParameterID* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

// A skew of 0.3 on the two filter frequencies gives the low frequencies more of the normalised
// range. Every other row has a skew of 1, so it stays linear.
const std::vector<FloatRow> floatRows {
    { &ParamIDs::morph, "Morph", 0.0f, 127.0f, 1.0f, 1.0f, 0.0f, "" },
    { &ParamIDs::gainScale, "Intensity", 0.0f, 3.0f, 0.01f, 1.0f, 1.0f, "x" },
    { &ParamIDs::qScale, "Sharpness", -3.0f, 3.0f, 0.01f, 1.0f, 0.0f, "" },
    { &ParamIDs::driveScale, "Drive", 0.0f, 3.0f, 0.01f, 1.0f, 0.1f, "x" },
    { &ParamIDs::inputGain, "Input Gain", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB" },
    { &ParamIDs::outputGain, "Output Gain", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB" },
    { &ParamIDs::mix, "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, "%" },
    { &ParamIDs::highpassFreq, "Highpass Freq", 20.0f, 20000.0f, 1.0f, 0.3f, 80.0f, "Hz" },
    { &ParamIDs::lowpassFreq, "Lowpass Freq", 20.0f, 20000.0f, 1.0f, 0.3f, 10000.0f, "Hz" },
};

// defaultIndex is the choice index the parameter holds on a fresh processor.
struct ChoiceRow
{
    const juce::ParameterID* id;
    const char* name;
    juce::StringArray choices;
    int defaultIndex;
};

const std::vector<ChoiceRow> choiceRows {
    { &ParamIDs::oversamplingFactor, "Oversampling", { "Off", "2x", "4x", "8x", "16x" }, 1 },
    { &ParamIDs::highpassSlope, "Highpass Slope", { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" }, 1 },
    { &ParamIDs::lowpassSlope, "Lowpass Slope", { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" }, 1 },
    { &ParamIDs::scaleKey, "Scale Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0 },
    { &ParamIDs::scaleType, "Scale Type", { "Off", "Major", "Minor", "Harmonic Min", "Penta Maj", "Penta Min", "Blues" }, 0 },
};

// Each test gets a fresh processor, so get() and getIndex() read the default values.
struct ProcessorParameterTest : ::testing::Test
{
    VorqAudioProcessorWrapper processor;

    // For an unknown ID this returns null, which the dynamic_cast passes through and ASSERT_NE
    // then rejects.
    juce::RangedAudioParameter* find (const juce::ParameterID& id)
    {
        return processor.parameterState.getParameter (id.getParamID());
    }
};

TEST_F (ProcessorParameterTest, LayoutOrderAndIdentifiers)
{
    const char* order[] = { "morph", "gainScale", "qScale", "driveScale", "inputGain", "outputGain", "mix",
                            "oversamplingFactor", "highpassFreq", "lowpassFreq", "highpassSlope", "lowpassSlope",
                            "highpassEnabled", "lowpassEnabled", "bypass", "delta", "scaleKey", "scaleType" };
    const auto& all = processor.getParameters();
    // The count is asserted first so the loop over order cannot read past the end of the parameter
    // list.
    ASSERT_EQ (all.size(), 18);
    for (int i = 0; i < 18; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), order[i]);
        EXPECT_EQ (ranged->getVersionHint(), 1) << order[i];
    }
}

TEST_F (ProcessorParameterTest, FloatRangesDefaultsAndLabels)
{
    for (const auto& row : floatRows)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (*row.id));
        ASSERT_NE (parameter, nullptr);
        // getName(64) allows up to 64 characters, so each name is compared untruncated.
        EXPECT_EQ (parameter->getName (64), row.name);
        EXPECT_EQ (parameter->range.start, row.start);
        EXPECT_EQ (parameter->range.end, row.end);
        EXPECT_EQ (parameter->range.interval, row.interval);
        EXPECT_EQ (parameter->range.skew, row.skew);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        EXPECT_EQ (parameter->get(), row.defaultValue);
        EXPECT_EQ (parameter->getLabel(), row.label);
    }
}

TEST_F (ProcessorParameterTest, ChoicesAndSwitches)
{
    for (const auto& row : choiceRows)
    {
        SCOPED_TRACE (row.name);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (*row.id));
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (64), row.name);
        EXPECT_EQ (parameter->choices, row.choices);
        EXPECT_EQ (parameter->getIndex(), row.defaultIndex);
    }

    // The four switches must be bool parameters that all default to off.
    for (const auto* id : { &ParamIDs::highpassEnabled, &ParamIDs::lowpassEnabled, &ParamIDs::bypass, &ParamIDs::delta })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterBool*> (find (*id));
        ASSERT_NE (parameter, nullptr) << id->getParamID();
        EXPECT_FALSE (parameter->get());
    }
}

TEST_F (ProcessorParameterTest, TypedPointersMatchTheTree)
{
    const auto& p = processor.parameters;
    // Pointers are compared by address: each typed pointer must be the very object the tree holds.
    const std::vector<std::pair<juce::AudioProcessorParameter*, const juce::ParameterID*>> pairs {
        { p.morph, &ParamIDs::morph }, { p.gainScale, &ParamIDs::gainScale }, { p.qScale, &ParamIDs::qScale },
        { p.driveScale, &ParamIDs::driveScale }, { p.inputGain, &ParamIDs::inputGain },
        { p.outputGain, &ParamIDs::outputGain }, { p.mix, &ParamIDs::mix },
        { p.oversamplingFactor, &ParamIDs::oversamplingFactor }, { p.highpassFreq, &ParamIDs::highpassFreq },
        { p.lowpassFreq, &ParamIDs::lowpassFreq }, { p.highpassSlope, &ParamIDs::highpassSlope },
        { p.lowpassSlope, &ParamIDs::lowpassSlope }, { p.highpassEnabled, &ParamIDs::highpassEnabled },
        { p.lowpassEnabled, &ParamIDs::lowpassEnabled }, { p.bypass, &ParamIDs::bypass }, { p.delta, &ParamIDs::delta },
        { p.scaleKey, &ParamIDs::scaleKey }, { p.scaleType, &ParamIDs::scaleType },
    };
    for (const auto& [pointer, id] : pairs)
        EXPECT_EQ (pointer, find (*id)) << id->getParamID();
}

TEST (DecibelGainTable, TellingEntries)
{
    // Entries are 0.1 dB apart with entry 1024 at 0 dB. So entry 0 is -102.4 dB, a gain of
    // 10^(-5.12), and entry 2048 is +102.4 dB. Entry 1084 is +6 dB, a gain of about 1.995.
    EXPECT_FLOAT_EQ (decibelGainTable[0], 7.5857779e-6f);
    EXPECT_EQ (decibelGainTable[1024], 1.0f);
    EXPECT_FLOAT_EQ (decibelGainTable[1084], 1.9952624f);
    EXPECT_FLOAT_EQ (decibelGainTable[2048], 131825.64f);

    // Strictly rising entries mean no two neighbouring steps collapse to the same gain.
    for (size_t i = 1; i < decibelGainTable.size(); ++i)
        ASSERT_GT (decibelGainTable[i], decibelGainTable[i - 1]) << i;
}

TEST (DecibelGainTable, LookupQuantisesDownAndClamps)
{
    struct Case { float gainDb; size_t entry; };
    // The cases fit floor((dB + 102.4) * 10). For example, 2.37 dB gives 1047.7, kept as 1047, and
    // -0.05 dB gives 1023.5, floored to 1023 rather than rounded toward 0 dB. Values beyond either
    // end, infinities included, clamp to entry 0 or 2048, and NaN maps to entry 0.
    const Case cases[] {
        { 0.0f, 1024 }, { 6.0f, 1084 }, { 2.37f, 1047 }, { -0.05f, 1023 },
        { -102.4f, 0 }, { -200.0f, 0 }, { 102.4f, 2048 }, { 200.0f, 2048 },
        { std::numeric_limits<float>::infinity(), 2048 }, { -std::numeric_limits<float>::infinity(), 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decibelGainFromTable (c.gainDb), decibelGainTable[c.entry]) << c.gainDb;
}

TEST (SharedConstants, NamesAndAddresses)
{
    EXPECT_EQ (defaultPresetName, "Basic 4-Band Morph");
    // Only the scheme, the port and a loopback host are checked, so either spelling of the local
    // host passes.
    const juce::URL devServer (devServerUrl);
    EXPECT_TRUE (devServerUrl.startsWith ("http://"));
    EXPECT_EQ (devServer.getPort(), 4200);
    EXPECT_TRUE (devServerUrl.endsWith (":4200/"));
    const auto host = devServer.getDomain();
    EXPECT_TRUE (host == "127.0.0.1" || host == "localhost") << host;
}

} // namespace
