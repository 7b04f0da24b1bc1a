/*
 * Checks what the processor does when a listened parameter changes: the single backend log line
 * and its number form, the atomic mirrors and targets it stores, and the latency the oversampling
 * choice sets. A fixture prepares a wrapper at 48000 Hz with 512-sample blocks and then clears the
 * preparation's log lines, so each test reads only the lines its own changes write. The
 * Preparation tests build their own instances to see what prepareToPlay logs and when it loads the
 * default preset.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

struct ParameterListener : ::testing::Test
{
    VorqAudioProcessorWrapper processor;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        // Preparation logs a latency line and a default-preset line (see the Preparation tests);
        // without this clear they would be the first entries every test reads.
        processor.getAndClearBackendLogs();
    }
};

TEST_F (ParameterListener, LogLinesAndNumberForms)
{
    // Each case pairs a plain value with the exact line it must log. Numbers print without
    // trailing zeros (2.0 as 2, -3.5 as -3.5). Gains, Mix and frequencies add their unit. Choices
    // print their label instead of the index, so slope index 3 reads as 48 dB/oct and index 0 as 6
    // dB/oct.
    struct Case { const juce::ParameterID* id; float value; const char* line; };
    const Case cases[] {
        { &ParamIDs::morph, 64.0f, "Morph parameter changed: 64" },
        { &ParamIDs::gainScale, 1.5f, "Intensity parameter changed: 1.5" },
        { &ParamIDs::qScale, -3.0f, "Sharpness parameter changed: -3" },
        { &ParamIDs::driveScale, 2.0f, "Drive parameter changed: 2" },
        { &ParamIDs::oversamplingFactor, 3.0f, "Oversampling Factor parameter changed: 3" },
        { &ParamIDs::inputGain, -3.5f, "Input Gain parameter changed: -3.5 dB" },
        { &ParamIDs::outputGain, 6.0f, "Output Gain parameter changed: 6 dB" },
        { &ParamIDs::mix, 50.0f, "Mix parameter changed: 50%" },
        { &ParamIDs::highpassFreq, 120.0f, "Highpass Freq parameter changed: 120 Hz" },
        { &ParamIDs::lowpassFreq, 5000.0f, "Lowpass Freq parameter changed: 5000 Hz" },
        { &ParamIDs::highpassSlope, 3.0f, "Highpass Slope parameter changed: 48 dB/oct" },
        { &ParamIDs::lowpassSlope, 0.0f, "Lowpass Slope parameter changed: 6 dB/oct" },
        { &ParamIDs::bypass, 1.0f, "Bypass parameter changed: ON" },
        { &ParamIDs::delta, 1.0f, "Delta parameter changed: ON" },
        { &ParamIDs::bypass, 0.0f, "Bypass parameter changed: OFF" },
        { &ParamIDs::scaleKey, 6.0f, "Scale Key parameter changed: F#" },
        { &ParamIDs::scaleType, 3.0f, "Scale Type parameter changed: Harmonic Min" },
    };
    // The cases run in order on one instance; Bypass is set ON and then OFF so that both labels of
    // one switch are seen.
    for (const auto& c : cases)
    {
        setPlain (processor, *c.id, c.value);
        // Comparing the whole array checks that a change logs exactly one line; the parameter id
        // in the failure message names the failing case.
        EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray (c.line)) << c.id->getParamID();
    }
}

TEST_F (ParameterListener, FilterSwitchesAreNotListened)
{
    // The two filter enable switches are parameters, but changing them must write no log line at
    // all.
    setPlain (processor, ParamIDs::highpassEnabled, 1.0f);
    setPlain (processor, ParamIDs::lowpassEnabled, 1.0f);
    EXPECT_TRUE (processor.getAndClearBackendLogs().isEmpty());
}

TEST_F (ParameterListener, MirrorsAndTargets)
{
    // Plain values are mirrored as they are, while gain and Mix become linear targets: -24 dB
    // gives 10^(-24/20) ≈ 0.0630957 and 25% gives 0.25.
    setPlain (processor, ParamIDs::morph, 100.0f);
    setPlain (processor, ParamIDs::gainScale, 2.5f);
    setPlain (processor, ParamIDs::qScale, 1.0f);
    setPlain (processor, ParamIDs::driveScale, 2.0f);
    setPlain (processor, ParamIDs::scaleKey, 9.0f);
    setPlain (processor, ParamIDs::scaleType, 6.0f);
    setPlain (processor, ParamIDs::inputGain, -24.0f);
    setPlain (processor, ParamIDs::mix, 25.0f);
    setPlain (processor, ParamIDs::highpassSlope, 2.0f);

    EXPECT_EQ (processor.morphValue.load(), 100.0f);
    EXPECT_FLOAT_EQ (processor.gainScaleValue.load(), 2.5f);
    EXPECT_FLOAT_EQ (processor.qScaleValue.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.driveScaleValue.load(), 2.0f);
    EXPECT_EQ (processor.scaleKeyValue.load(), 9);
    EXPECT_EQ (processor.scaleTypeValue.load(), 6);
    EXPECT_NEAR (processor.inputGainTarget.load(), 0.0630957f, 1e-6f);
    EXPECT_FLOAT_EQ (processor.mixTarget.load(), 0.25f);
    EXPECT_EQ (processor.highpassSlopeIndex.load(), 2);
    // Drive reaches the engine only in the Pro edition; any other edition leaves the engine's
    // drive at 0 whatever the parameter holds.
    EXPECT_FLOAT_EQ (processor.engine.driveAmount.load(), VORQ_EDITION_PRO ? 2.0f : 0.0f);
}

// A host may send any float as a normalised value, NaN too, and JUCE's
// parameters hand it on: every listened parameter takes it without an
// undefined cast, and a choice reads it as JUCE's own index does, as the first.
TEST_F (ParameterListener, ValuesThatAreNoNumberReadAsTheFirstChoice)
{
    // A NaN must still produce exactly one change line for every listened parameter, neither
    // skipped nor lost.
    for (const auto* id : VorqAudioProcessor::listenedParameters)
    {
        // Away from the first choice first, so that NaN is a change for every parameter.
        auto* parameter = processor.parameterState.getParameter (id->getParamID());
        parameter->setValueNotifyingHost (0.7f);
        processor.getAndClearBackendLogs();
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        const auto logs = processor.getAndClearBackendLogs();
        ASSERT_EQ (logs.size(), 1) << id->getParamID();
        EXPECT_TRUE (logs[0].contains (" parameter changed: ")) << logs[0];
    }

    // For the choice parameters the NaN is checked in detail: each must log its first label and,
    // where an int mirror exists, store index 0. Oversampling Factor is checked by its log line
    // only.
    struct Case { const juce::ParameterID* id; const char* line; const std::atomic<int>* mirror; };
    const Case choices[] {
        { &ParamIDs::oversamplingFactor, "Oversampling Factor parameter changed: 0", nullptr },
        { &ParamIDs::highpassSlope, "Highpass Slope parameter changed: 6 dB/oct", &processor.highpassSlopeIndex },
        { &ParamIDs::lowpassSlope, "Lowpass Slope parameter changed: 6 dB/oct", &processor.lowpassSlopeIndex },
        { &ParamIDs::scaleKey, "Scale Key parameter changed: C", &processor.scaleKeyValue },
        { &ParamIDs::scaleType, "Scale Type parameter changed: Off", &processor.scaleTypeValue },
    };
    for (const auto& c : choices)
    {
        // Starting from index 2 makes the move to the first choice a visible change in both the
        // log and the mirror.
        setPlain (processor, *c.id, 2.0f);
        processor.getAndClearBackendLogs();
        processor.parameterState.getParameter (c.id->getParamID())->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (processor.getAndClearBackendLogs(), juce::StringArray (c.line)) << c.id->getParamID();
        if (c.mirror != nullptr)
        {
            EXPECT_EQ (c.mirror->load(), 0) << c.id->getParamID();
        }
    }
}

TEST_F (ParameterListener, OversamplingSetsLatencyAndDryDelay)
{
    // Latency is 0 when oversampling is off (index 0) or outside the Pro edition, and positive
    // otherwise. The sequence ends back at 0 to see it fall to zero again after a non-zero factor.
    for (int index : { 0, 1, 2, 3, 4, 0 })
    {
        setPlain (processor, ParamIDs::oversamplingFactor, (float) index);
        const auto latency = processor.engine.getLatencyInSamples();
        if (! VORQ_EDITION_PRO || index == 0)
            EXPECT_EQ (latency, 0.0f) << index;
        else
            EXPECT_GT (latency, 0.0f) << index;
        // The processor reports the engine's latency truncated to whole samples. The dry path's
        // delay target is that same value capped at 512, which here equals the prepared block
        // size.
        EXPECT_EQ (processor.getLatencySamples(), (int) latency) << index;
        EXPECT_EQ (processor.dryDelayTarget.load(), (int) std::min (latency, 512.0f)) << index;
    }
    // The line of preparation is not repeated on a parameter change.
    for (const auto& line : processor.getAndClearBackendLogs())
        EXPECT_FALSE (line.startsWith ("Oversampling latency: ")) << line;
}

// On the first prepareToPlay, the latency line is logged and then the default preset is loaded,
// with four bands, no preset-changed flag and nothing to undo. A second prepareToPlay at another
// rate logs only a new latency line, so the preset is loaded just once.
TEST (Preparation, LogsLatencyAndLoadsTheDefaultPresetOnce)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    const auto first = processor.getAndClearBackendLogs();
    ASSERT_EQ (first.size(), 2);
    if (VORQ_EDITION_PRO)
        EXPECT_TRUE (first[0].startsWith ("Oversampling latency: ")) << first[0];
    else
        EXPECT_EQ (first[0], "Oversampling latency: 0 samples (0.00 ms at 48000 Hz)");
    EXPECT_EQ (first[1], "Loaded default preset: Basic 4-Band Morph");
    EXPECT_EQ (processor.currentPresetName, "Basic 4-Band Morph");
    ASSERT_NE (processor.currentPreset.load(), nullptr);
    EXPECT_EQ (processor.bandSnapshot.size(), 4);
    EXPECT_FALSE (processor.presetChanged.load());
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_FALSE (processor.undoManager.canUndo());

    processor.prepareToPlay (44100.0, 256);
    const auto second = processor.getAndClearBackendLogs();
    ASSERT_EQ (second.size(), 1);
    EXPECT_TRUE (second[0].startsWith ("Oversampling latency: ")) << second[0];
    EXPECT_TRUE (second[0].endsWith (" ms at 44100 Hz)")) << second[0];
}

TEST (Preparation, OffLatencyLine)
{
    VorqAudioProcessorWrapper processor;
    // With oversampling set to off before preparation, the latency line reads 0 samples and the
    // reported latency is 0 in every edition.
    setPlain (processor, ParamIDs::oversamplingFactor, 0.0f);
    processor.getAndClearBackendLogs();
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getAndClearBackendLogs()[0], "Oversampling latency: 0 samples (0.00 ms at 48000 Hz)");
    EXPECT_EQ (processor.getLatencySamples(), 0);

}

TEST (Preparation, RestoredStateWithoutPresetLoadsNothing)
{
    VorqAudioProcessorWrapper processor;
    // Even a restore from empty data counts as one, so the following prepareToPlay loads no
    // default preset and the name stays empty.
    processor.setStateInformation ("", 0);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
    EXPECT_TRUE (processor.currentPresetName.isEmpty());
}

} // namespace
