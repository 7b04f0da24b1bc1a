/*
 * Checks what a host learns from the module before any audio runs: its description, the VST3 class
 * IDs written in the bundle's moduleinfo.json, each parameter's name, label, texts, steps and ID
 * in a fixed order, which bus layouts it accepts, and its default buses. expectedParameters is the
 * reference table and is read by position, so its order is part of what is tested. The edition
 * changes the expected name and the plug-in code used for the class IDs.
 */
#include "HostFixture.h"

namespace
{

// This is INT_MAX, the step count that the field comment gives for float parameters.
constexpr int continuous = 0x7fffffff;

struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* label;
    const char* defaultText;
    const char* minText;
    const char* maxText;
    int steps;            // continuous: float parameters reach the host without steps
    // These are the texts expected at normalised c / (n - 1) for choice c. The list is empty for
    // switches, whose Off and On are covered by minText and maxText.
    std::vector<const char*> choices;
};

// What a host must see, in the order it must see it.
const std::vector<ExpectedParameter> expectedParameters {
    { "morph", "Morph", "", "0", "0", "127", continuous, {} },
    { "gainScale", "Intensity", "x", "1.00", "0.00", "3.00", continuous, {} },
    { "qScale", "Sharpness", "", "0.00", "-3.00", "3.00", continuous, {} },
    { "driveScale", "Drive", "x", "0.10", "0.00", "3.00", continuous, {} },
    { "inputGain", "Input Gain", "dB", "0.0", "-24.0", "24.0", continuous, {} },
    { "outputGain", "Output Gain", "dB", "0.0", "-24.0", "24.0", continuous, {} },
    { "mix", "Mix", "%", "100.0", "0.0", "100.0", continuous, {} },
    { "oversamplingFactor", "Oversampling", "", "2x", "Off", "16x", 5, { "Off", "2x", "4x", "8x", "16x" } },
    { "highpassFreq", "Highpass Freq", "Hz", "80", "20", "20000", continuous, {} },
    { "lowpassFreq", "Lowpass Freq", "Hz", "10000", "20", "20000", continuous, {} },
    { "highpassSlope", "Highpass Slope", "", "12 dB/oct", "6 dB/oct", "48 dB/oct", 4, { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" } },
    { "lowpassSlope", "Lowpass Slope", "", "12 dB/oct", "6 dB/oct", "48 dB/oct", 4, { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" } },
    { "highpassEnabled", "Highpass Enabled", "", "Off", "Off", "On", 2, {} },
    { "lowpassEnabled", "Lowpass Enabled", "", "Off", "Off", "On", 2, {} },
    { "bypass", "Bypass", "", "Off", "Off", "On", 2, {} },
    { "delta", "Delta", "", "Off", "Off", "On", 2, {} },
    { "scaleKey", "Scale Key", "", "C", "C", "B", 12, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
    { "scaleType", "Scale Type", "", "Off", "Off", "Blues", 7, { "Off", "Major", "Minor", "Harmonic Min", "Penta Maj", "Penta Min", "Blues" } },
};

using Set = juce::AudioChannelSet;

TEST_F (HostFixture, IdentityMatchesTheEdition)
{
    const auto& desc = hosted->description();
    EXPECT_EQ (desc.name, isPro() ? "Vorq Pro" : "Vorq Free");
    EXPECT_EQ (desc.manufacturerName, "Olmet Studios");
    EXPECT_EQ (desc.version, "0.1.7");
    EXPECT_EQ (desc.category, "Fx|EQ");
    EXPECT_FALSE (desc.isInstrument);

    auto& plugin = hosted->instance();
    // The instance's values must agree with its description, and a fresh load must report no tail,
    // no MIDI in either direction and zero latency.
    EXPECT_EQ (plugin.getName(), desc.name);
    // The one unnamed program is checked by the validator: JUCE's host lists
    // programs only for modules with a program-change parameter.
    EXPECT_EQ (plugin.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getLatencySamples(), 0);
}

TEST_F (HostFixture, ClassIdentifiersFollowTheCodes)
{
    // The file is read as plain text, so the match below needs the exact spacing "CID": "HEX".
    const auto moduleInfo = bundle().getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
    const auto pluginCode = isPro() ? "QvrP" : "QvrF";
    // Packs four characters into an int with the first character in the top byte.
    auto toCode = [] (const char* text) { return juce::ByteOrder::bigEndianInt (text); };

    using Ext = juce::VST3ClientExtensions;
    for (auto type : { Ext::InterfaceType::component, Ext::InterfaceType::controller })
    {
        // The component and controller IDs both come from the same two codes through JUCE's VST3
        // conversion, and are rendered as uppercase hex with no separators.
        const auto id = Ext::convertJucePluginId (toCode ("Manu"), toCode (pluginCode), type);
        const auto hex = juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase();
        EXPECT_TRUE (moduleInfo.contains ("\"CID\": \"" + hex + "\"")) << hex;
    }
}

TEST_F (HostFixture, ParametersAsTheHostSeesThem)
{
    const auto& parameters = hosted->instance().getParameters();
    // ASSERT_GE guards the positional indexing below; the exact count is checked after the loop.
    ASSERT_GE (parameters.size(), (int) expectedParameters.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = parameters[(int) i];
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (parameter->getName (256), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        // Default, minimum and maximum are checked as the display text at the default value, at 0
        // and at 1.
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), expected.defaultText);
        EXPECT_EQ (parameter->getText (0.0f, 64), expected.minText);
        EXPECT_EQ (parameter->getText (1.0f, 64), expected.maxText);
        EXPECT_EQ (parameter->getNumSteps(), expected.steps);
        EXPECT_TRUE (parameter->isAutomatable());

        // Only parameters exposed as hosted parameters have an ID to compare, and it must equal
        // JUCE's VST3 conversion of the string id.
        if (auto* hostedParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            EXPECT_EQ (hostedParameter->getParameterID(),
                       juce::String (juce::VST3ClientExtensions::convertJuceParameterId (expected.id, true)));
        }

        for (size_t c = 0; c < expected.choices.size(); ++c)
        {
            // For the five oversampling choices, c / 4 gives 0, 0.25, 0.5, 0.75 and 1.
            const auto normalised = (float) c / (float) (expected.choices.size() - 1);
            EXPECT_EQ (parameter->getText (normalised, 64), expected.choices[c]);
        }
    }

    // Our Bypass is an ordinary parameter, so JUCE's VST3 wrapper appends its own
    // host-bypass switch after ours; nothing else may follow the 18.
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size() + 1);
    // The appended host-bypass switch carries the same name as ours and also has two steps.
    EXPECT_EQ (parameters.getLast()->getName (256), "Bypass");
    EXPECT_EQ (parameters.getLast()->getNumSteps(), 2);
}

TEST_F (HostFixture, BusLayoutsAcceptedAndRefused)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // The layout is built by hand so that the main input and output can differ: stereo in, mono
    // out, with the side-chain disabled.
    auto refused = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.inputBuses.add (Set::disabled());
        layout.outputBuses.add (out);
        return layout;
    };

    // A mono or stereo main bus is accepted with any side-chain of none, mono or stereo;
    // mismatched main buses and 5.1 are refused.
    const std::vector<Case> cases {
        { "mono, no side-chain", VorqHost::makeLayout (Set::mono(), Set::disabled()), true },
        { "mono, mono side-chain", VorqHost::makeLayout (Set::mono(), Set::mono()), true },
        { "mono, stereo side-chain", VorqHost::makeLayout (Set::mono(), Set::stereo()), true },
        { "stereo, no side-chain", VorqHost::makeLayout (Set::stereo(), Set::disabled()), true },
        { "stereo, mono side-chain", VorqHost::makeLayout (Set::stereo(), Set::mono()), true },
        { "stereo, stereo side-chain", VorqHost::makeLayout (Set::stereo(), Set::stereo()), true },
        { "stereo in, mono out", refused (Set::stereo(), Set::mono()), false },
        { "5.1", VorqHost::makeLayout (Set::create5point1(), Set::disabled()), false },
    };

    auto& plugin = hosted->instance();
    for (const auto& c : cases)
        EXPECT_EQ (plugin.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST_F (HostFixture, SideChainIsOffByDefault)
{
    auto& plugin = hosted->instance();
    // There are two input buses, main and side-chain, and only the side-chain starts disabled,
    // which leaves a stereo main bus.
    ASSERT_EQ (plugin.getBusCount (true), 2);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (plugin.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (plugin.getBus (true, 1)->isEnabled());
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);
}

} // namespace
