/*
 * Tests how the processor saves and restores its state. getStateInformation writes a STATE element
 * with five attributes (preset name, editor size, sidebar flag and modulation JSON) and one child
 * per stored parameter value, wrapped in JUCE's binary XML format; setStateInformation reads it
 * back. The tests cover a round trip into a fresh instance and the log a restore writes: the
 * modulation line first, parameter changes in between and the preset line last. They also check
 * how out-of-range, refused or unreadable modulation, parameter values, editor sizes, wrapper
 * bytes and preset names are handled. In the cases shown, a restore replaces the modulators of the
 * session before, whether or not the new modulation state is accepted.
 */
#include "BinaryState.h"
#include "ProcessorTestSupport.h"
#include "editor/TableCall.h"
#include "editor/natives/PresetFunctions.h"
#include "modulation/ModulationStateFixtures.h"
#include "modulation/ModulationStateScan.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <optional>

namespace
{

using namespace Vorq;
using namespace Vorq::ProcessorTest;

juce::MemoryBlock saveOf (VorqAudioProcessor& processor)
{
    // Captures the bytes a host would store for the project.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // Unwraps JUCE's binary XML wrapper; the result is null when the block is not a valid one,
    // which is why callers assert on it first.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

TEST (PluginState, FreshInstanceSavesTheDefaults)
{
    // A fresh, unprepared instance saves no preset name, a 1024 by 768 editor, a collapsed sidebar
    // and a modulation state with four empty lists, plus 18 child elements.
    VorqAudioProcessorWrapper processor;
    const auto xml = xmlOf (saveOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("currentPresetName"), "");
    EXPECT_EQ (xml->getIntAttribute ("editorWidth"), 1024);
    EXPECT_EQ (xml->getIntAttribute ("editorHeight"), 768);
    EXPECT_TRUE (xml->getBoolAttribute ("modulationSidebarCollapsed"));
    const auto modulation = juce::JSON::parse (xml->getStringAttribute ("modulationState"));
    for (const char* key : { "lfos", "envelopeFollowers", "stepSequencers", "msegs" })
        EXPECT_EQ (modulation[key].size(), 0) << key;
    EXPECT_EQ (xml->getNumChildElements(), 18);

    // The five properties in their order, after JUCE's own attributes.
    juce::StringArray names;
    // Names are collected in the order they were written, so both an extra attribute and a changed
    // order make the test fail.
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    EXPECT_EQ (names, juce::StringArray ({ "currentPresetName", "editorWidth", "editorHeight",
                                           "modulationSidebarCollapsed", "modulationState" }));
}

TEST (PluginState, RoundTripIntoAFreshInstance)
{
    VorqAudioProcessorWrapper source;
    source.prepareToPlay (48000.0, 256);
    loadPreset (source, { "AM Radio" });
    setPlain (source, ParamIDs::morph, 90.0f);
    setPlain (source, ParamIDs::mix, 42.0f);
    setPlain (source, ParamIDs::scaleType, 2.0f);
    source.editorWidth = 1400;
    source.editorHeight = 900;
    source.modulationSidebarCollapsed = false;
    // addLfo returns an optional id; value() stops the test with an exception if no LFO could be
    // added.
    const int lfo = source.modulationManager.addLfo().value();
    source.modulationManager.addLfoTarget (lfo, "morph", 0.5f);
    source.modulationManager.addStepSequencer().value();
    const auto state = saveOf (source);

    // The restored instance is not prepared before the restore, so nothing in it can come from a
    // default preset.
    VorqAudioProcessorWrapper restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.currentPresetName, "AM Radio");
    EXPECT_EQ (restored.currentPreset.load(), restored.presetManager.findPreset ("AM Radio"));
    EXPECT_EQ (restored.editorWidth, 1400);
    EXPECT_EQ (restored.editorHeight, 900);
    EXPECT_FALSE (restored.modulationSidebarCollapsed);
    EXPECT_EQ (restored.parameters.morph->get(), 90.0f);
    EXPECT_FLOAT_EQ (restored.parameters.mix->get(), 42.0f);
    EXPECT_EQ (restored.parameters.scaleType->getIndex(), 2);
    EXPECT_EQ (restored.modulationManager.getNumLfos(), 1);
    EXPECT_EQ (restored.modulationManager.getStepSequencers().size(), 1u);
    // Restoring must leave nothing on the undo stack, so a project load cannot be undone.
    EXPECT_FALSE (restored.undoManager.canUndo());
    EXPECT_EQ (juce::JSON::toString (restored.modulationManager.toVar()), juce::JSON::toString (source.modulationManager.toVar()));

    // The modulation line comes first and the preset line last; every line between them must be a
    // parameter change.
    const auto log = restored.getAndClearBackendLogs();
    ASSERT_GE (log.size(), 3);
    EXPECT_EQ (log[0], "Restored modulation state with 1 modulators");
    EXPECT_EQ (log[log.size() - 1], "Restored preset: AM Radio");
    for (int i = 1; i < log.size() - 1; ++i)
        EXPECT_TRUE (log[i].contains (" parameter changed: ")) << log[i];

    // The restored instance plays the same bands: no default preset at preparation.
    restored.prepareToPlay (48000.0, 256);
    EXPECT_EQ (restored.currentPresetName, "AM Radio");
}

// A host's state with a preset name, a Mix value and, when given, a modulation state.
juce::MemoryBlock stateWithModulation (const std::optional<juce::String>& modulation)
{
    // The state is built by hand so a test can leave modulationState out entirely (nullopt) or set
    // it to any string, including an empty one. The Mix value 42 is in plain units, as the tests
    // read it back with get().
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("currentPresetName", "AM Radio");
    if (modulation.has_value())
        xml.setAttribute ("modulationState", *modulation);
    xml.createNewChildElement ("PARAM")->setAttribute ("id", "mix");
    xml.getChildElement (0)->setAttribute ("value", 42.0);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

Lfo::Settings playedSettingsOf (const VorqAudioProcessor& processor, int id)
{
    // This reads the settings the LFO's engine actually plays, unlike getLfos, which returns the
    // stored configuration. An id with no LFO yields default-constructed settings.
    return processor.modulationManager.withLfo (id, [] (const LfoModulator* lfo) { return lfo != nullptr ? lfo->engine.getSettings() : Lfo::Settings {}; });
}

// A project whose LFO ran once per 4 bars from a quarter cycle plays the same when it is opened
// again, and the page reads back what it set.
TEST (PluginState, AnLfosBarsAndPhaseComeBackWithTheProject)
{
    VorqAudioProcessorWrapper source;
    const int lfo = source.modulationManager.addLfo().value();
    // This goes through the same call table the page uses; among the arguments are bars mode, a
    // bar count of 4 and a phase offset of 0.25.
    PageTest::callThroughTable (source, "setModulatorConfig",
                                { lfo, 1.0, (int) LfoRateMode::bars, 3, 4, true, 0.25, (int) LfoWaveform::sine, true });
    source.modulationManager.addLfoTarget (lfo, "morph", 0.5f);
    const auto state = saveOf (source);

    VorqAudioProcessorWrapper restored;
    // The target instance already has an LFO of its own, which the restore must replace so that
    // exactly one remains.
    restored.modulationManager.addLfo().value();
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto lfos = restored.modulationManager.getLfos();
    ASSERT_EQ (lfos.size(), 1u);
    EXPECT_EQ (lfos[0].barCount, 4);
    EXPECT_EQ (lfos[0].phaseOffset, 0.25f);
    const auto played = playedSettingsOf (restored, lfo);
    EXPECT_EQ (played.barCount, 4);
    EXPECT_EQ (played.phaseOffset, 0.25f);
    // At 120 BPM a quarter note lasts 0.5 s, so 16 quarter notes take 8 s and the rate is 1 / 8 =
    // 0.125 Hz.
    EXPECT_FLOAT_EQ (restored.modulationManager.withLfo (lfo, [] (const LfoModulator* l) { return l->engine.getFrequency (120.0); }),
                     0.125f) << "one cycle per 16 quarter notes";

    const auto listed = PageTest::callThroughTable (restored, "getModulators", {});
    EXPECT_EQ ((int) listed[0]["barCount"], 4);
    EXPECT_EQ ((double) listed[0]["phaseOffset"], 0.25);

    EXPECT_EQ (xmlOf (saveOf (restored))->getStringAttribute ("modulationState"), xmlOf (state)->getStringAttribute ("modulationState"))
        << "saved again as it was read";
}

// Bars and Phase as any state may hold them, restored over an LFO that had 4 and 0.25: a state
// saved before they were kept gives 1 and 0; the engine plays them within its ranges, while
// the LFO's settings keep them as read, as every other setting.
TEST (PluginState, LfoBarsAndPhaseOfAnyStatePlayWithinTheEnginesRanges)
{
    // The stored configuration keeps values as read (0 and -0.5 stay as they are), while the
    // engine clamps bars to 1..32 and phase to 0..1. Huge numbers saturate to INT_MAX and -FLT_MAX
    // before clamping, and the string "8" and true convert to 8 and 1.
    struct Case { const char* what; const char* keys; int barCount; float phaseOffset; int playedBars; float playedPhase; };
    const Case cases[] {
        { "saved before they were kept", "", 1, 0.0f, 1, 0.0f },
        { "at the ends of the ranges", R"(, "barCount": 32, "phaseOffset": 1)", 32, 1.0f, 32, 1.0f },
        { "within the ranges", R"(, "barCount": 7, "phaseOffset": 0.75)", 7, 0.75f, 7, 0.75f },
        { "below the ranges", R"(, "barCount": 0, "phaseOffset": -0.5)", 0, -0.5f, 1, 0.0f },
        { "above the ranges", R"(, "barCount": 33, "phaseOffset": 1.5)", 33, 1.5f, 32, 1.0f },
        { "past any number", R"(, "barCount": 1e300, "phaseOffset": -1e300)", INT_MAX, -FLT_MAX, 32, 0.0f },
        { "of other types", R"(, "barCount": "8", "phaseOffset": true)", 8, 1.0f, 8, 1.0f },
    };

    VorqAudioProcessorWrapper processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Before each restore, a new LFO with 4 bars and phase 0.25 is added. A case that reads 1
        // and 0 therefore shows that the old values were not carried over.
        const int before = processor.modulationManager.addLfo().value();
        processor.modulationManager.setLfoConfig (before, 1.0f, (int) LfoRateMode::bars, 3, 4, true, 0.25f, 0, true);

        const auto state = stateWithModulation (R"({"lfos": [{"id": 5, "rate": 2, "enabled": true)" + juce::String (c.keys) + "}]})");
        processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto lfos = processor.modulationManager.getLfos();
        ASSERT_EQ (lfos.size(), 1u);
        EXPECT_EQ (lfos[0].barCount, c.barCount);
        EXPECT_EQ (lfos[0].phaseOffset, c.phaseOffset);
        // The restored LFO has id 5, taken from the state, not the id the LFO before it had.
        const auto played = playedSettingsOf (processor, 5);
        EXPECT_EQ (played.barCount, c.playedBars);
        EXPECT_EQ (played.phaseOffset, c.playedPhase);
    }
}

// Project A with three LFOs on Morph, then project B saved before modulation existed (or with
// an empty modulation state): none of A's LFOs may go on moving B.
TEST (PluginState, AStateWithoutModulationLeavesNoModulatorOfTheProjectBefore)
{
    struct Case { const char* what; std::optional<juce::String> modulation; };
    const Case cases[] { { "no modulation state", std::nullopt }, { "an empty modulation state", juce::String() } };

    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 256);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // Project A is built on its own instance, then saved and restored into the shared
            // processor, so that three LFOs on Morph exist there before project B arrives.
            VorqAudioProcessorWrapper a;
            for (int i = 0; i < 3; ++i)
            {
                const int lfo = a.modulationManager.addLfo().value();
                a.modulationManager.setLfoConfig (lfo, 5.0f, (int) LfoRateMode::hertz, 3, 1, false, 0.25f, 0, true);
                a.modulationManager.addLfoTarget (lfo, "morph", 1.0f);
            }
            const auto projectA = saveOf (a);
            processor.setStateInformation (projectA.getData(), (int) projectA.getSize());
            ASSERT_EQ (processor.modulationManager.getNumLfos(), 3);
        }

        processor.getAndClearBackendLogs();
        const auto projectB = stateWithModulation (c.modulation);
        processor.setStateInformation (projectB.getData(), (int) projectB.getSize());

        // Comparing with the JSON of a freshly constructed ModulationManager checks that nothing
        // of A remains in any modulator list.
        EXPECT_EQ (juce::JSON::toString (processor.modulationManager.toVar()), juce::JSON::toString (ModulationManager().toVar()));
        EXPECT_EQ (processor.currentPresetName, "AM Radio");
        EXPECT_FLOAT_EQ (processor.parameters.mix->get(), 42.0f);

        const auto log = processor.getAndClearBackendLogs();
        ASSERT_FALSE (log.isEmpty());
        EXPECT_EQ (log[0], "Restored modulation state with 0 modulators");
        EXPECT_EQ (log[log.size() - 1], "Restored preset: AM Radio");

        // With Morph at 64 and 2048 samples rendered, any leftover LFO would move Morph; the
        // modulated value must equal the plain one.
        setPlain (processor, ParamIDs::morph, 64.0f);
        juce::AudioBuffer<float> buffer (2, 256 * 8);
        buffer.clear();
        render (processor, buffer, 256);
        EXPECT_EQ (processor.getModulatedMorph(), processor.morphValue.load()) << "Morph moves by no LFO";

        // A first step sequencer getting id 1 shows that the id counter was reset along with the
        // lists.
        EXPECT_EQ (processor.modulationManager.addStepSequencer(), 1) << "the id counter starts again";
    }
}

// A state whose modulation is refused restores its parameters and preset, and with them no
// modulator of the session before: never half of one project beside half of another.
TEST (PluginState, ARefusedModulationStateLeavesNoModulatorOfTheSessionBefore)
{
    // Builds an lfos list of count objects with ids from 1, each with one Morph target, and
    // appends extra inside each object.
    const auto lfos = [] (int count, const juce::String& extra)
    {
        juce::StringArray list;
        for (int i = 0; i < count; ++i)
            list.add ("{\"id\": " + juce::String (i + 1) + ", \"targets\": [{\"targetId\": \"morph\", \"depth\": 1}]" + extra + "}");
        return "{\"lfos\": [" + list.joinIntoString (", ") + "]}";
    };
    // Makes count unknown keys k0, k1 and so on, each with value 0, to append inside an LFO
    // object.
    const auto manyKeys = [] (int count)
    {
        juce::StringArray keys;
        for (int i = 0; i < count; ++i)
            keys.add (", \"k" + juce::String (i) + "\": 0");
        return keys.joinIntoString ({});
    };

    struct Case { const char* what; juce::String modulation; juce::String log; };
    // A refusal names the limit crossed: 17 LFOs against 16, an MSEG with 9 targets against 8,
    // 1025 unknown keys against 1024, and one name given a list four times against 2. Text that
    // does not parse, and 5000 nested brackets, are not refused; they yield zero modulators.
    const Case cases[] {
        { "LFOs past their limit", lfos (ModulationManager::maximumLfos + 1, {}), "Refused modulation state: 17 LFOs, at most 16" },
        { "targets past their limit", R"({"msegs": [{"id": 1, "targets": [)" + juce::String::repeatedString (R"({"targetId": "q"},)", 8) + R"({"targetId": "q"}]}]})",
          "Refused modulation state: MSEGs with 9 targets, at most 8 each" },
        { "keys past any version's", lfos (1, manyKeys (ModulationStateScan::maximumUnknownKeys + 1)),
          "Refused modulation state: more than 1024 unknown keys" },
        { "a list under one name again and again", lfos (1, R"(, "later": ["  1.5"])" + juce::String::repeatedString (R"(, "later": [1.5])", 3)),
          "Refused modulation state: a name given a list more than 2 times in one object" },
        { "no JSON", "{\"lfos\": [", "Restored modulation state with 0 modulators" },
        { "nested past the parser's guard", juce::String::repeatedString ("[", 5000), "Restored modulation state with 0 modulators" },
    };

    VorqAudioProcessorWrapper processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("currentPresetName", "AM Radio");
        xml.setAttribute ("modulationState", c.modulation);
        xml.createNewChildElement ("PARAM")->setAttribute ("id", "mix");
        xml.getChildElement (0)->setAttribute ("value", 42.0);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);

        // The session before: another preset name and mix, and modulators of its own.
        processor.currentPresetName = "Before";
        setPlain (processor, ParamIDs::mix, 100.0f);
        const int lfo = processor.modulationManager.addLfo().value();
        processor.modulationManager.addLfoTarget (lfo, "gain", 0.5f);
        processor.modulationManager.addMseg().value();
        processor.getAndClearBackendLogs();

        // Whatever the modulation outcome, the restore must take the preset name and Mix from the
        // state and clear every modulator added just before.
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (juce::JSON::toString (processor.modulationManager.toVar()), juce::JSON::toString (ModulationManager().toVar()));
        EXPECT_EQ (processor.modulationManager.addStepSequencer(), 1) << "the id counter starts again";
        EXPECT_EQ (processor.currentPresetName, "AM Radio");
        EXPECT_FLOAT_EQ (processor.parameters.mix->get(), 42.0f);

        const auto log = processor.getAndClearBackendLogs();
        ASSERT_FALSE (log.isEmpty());
        EXPECT_EQ (log[0], c.log);
        EXPECT_EQ (log[log.size() - 1], "Restored preset: AM Radio");
    }
}

TEST (PluginState, ModulationLimitsHoldAtEachBoundary)
{
    // One instance for all: every restore replaces all its modulators.
    VorqAudioProcessorWrapper processor;
    // Each boundary fixture is restored on the same instance. The first log line must be either
    // the expected refusal or the restored count, and the list of the fixture's kind and the first
    // entry's targets must have the expected sizes.
    for (const auto& b : ModulationStateFixtures::limitBoundaries())
    {
        SCOPED_TRACE (b.what);
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("modulationState", juce::JSON::toString (b.state));
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);

        processor.setStateInformation (state.getData(), (int) state.getSize());
        const auto log = processor.getAndClearBackendLogs();
        ASSERT_FALSE (log.isEmpty());
        EXPECT_EQ (log[0], b.refusal.isEmpty() ? "Restored modulation state with " + juce::String (processor.modulationManager.getNumLfos()) + " modulators"
                                               : "Refused modulation state: " + b.refusal);

        const auto restored = processor.modulationManager.toVar()[b.kind->key];
        EXPECT_EQ (restored.size(), b.restoredOfKind);
        EXPECT_EQ (restored.size() > 0 ? restored[0]["targets"].size() : 0, b.restoredTargetsOfFirst);
    }
}

// NaN or infinity would reach the parameters as NaN (the audio stays finite, but the host and
// the page read NaN, and the next save stores it): such a value restores as the default. So does
// one with an exponent of ten digits or more, which JUCE's number reader adds up in an int
// without a check (undefined behaviour; in practice it wraps, and 1e4294967296 reads as 1).
TEST (PluginState, NonFiniteParameterValuesRestoreAsTheirDefaults)
{
    VorqAudioProcessorWrapper processor;
    // Builds a state with one PARAM per ranged parameter, using the callback's text as the value,
    // and wraps it with binaryState.
    const auto stateWithEvery = [&] (const std::function<juce::String (juce::RangedAudioParameter&)>& value)
    {
        juce::String text = "<STATE>";
        for (auto* p : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
                text << "<PARAM id=\"" << parameter->paramID << "\" value=\"" << value (*parameter) << "\"/>";
        return VorqTest::binaryState (text + "</STATE>");
    };
    // A valid state that sets each parameter to the plain value at 0.3 of its range. Restoring it
    // before each text moves the parameters away from where the previous case left them.
    const auto elsewhere = stateWithEvery ([] (juce::RangedAudioParameter& p) { return juce::String (p.convertFrom0to1 (0.3f)); });

    for (const char* text : { "nan", "-nan", "NaN", "inf", "-inf", "1e999", "-1e999",
                              "1e4294967296", "-2.5E+04294967297", "0.5e-4294967296" })
    {
        SCOPED_TRACE (text);
        processor.setStateInformation (elsewhere.getData(), (int) elsewhere.getSize());
        const auto nonFinite = stateWithEvery ([text] (juce::RangedAudioParameter&) { return juce::String (text); });
        processor.setStateInformation (nonFinite.getData(), (int) nonFinite.getSize());

        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (parameter, nullptr);
            // Normalised values are compared exactly with each parameter's default.
            EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->paramID;
        }

        // And the next save stores numbers.
        const auto saved = xmlOf (saveOf (processor));
        // Every saved value must read back as a finite number, so the rejected text never reaches
        // the next save.
        for (auto* param : saved->getChildIterator())
            EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->getStringAttribute ("id");
    }
}

TEST (PluginState, EditorSizeRules)
{
    struct Case { int w, h, expectedW, expectedH; };
    // Very small values (width 50, height 99) fall back to the defaults 1024 and 768. Values
    // nearer the floor are raised to it: width 100 or 499 becomes 500 and height 250 becomes 300.
    // A size of 3000 by 2000 is kept.
    const Case cases[] { { 50, 250, 1024, 300 }, { 3000, 2000, 3000, 2000 }, { 100, 99, 500, 768 }, { 499, 301, 500, 301 } };
    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper processor;
        const auto block = VorqTest::binaryState ("<STATE editorWidth=\"" + juce::String (c.w) + "\" editorHeight=\"" + juce::String (c.h) + "\"/>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.editorWidth, c.expectedW) << c.w;
        EXPECT_EQ (processor.editorHeight, c.expectedH) << c.h;
    }
}

TEST (PluginState, WrapperAndRootRules)
{
    struct Case { const char* what; juce::MemoryBlock block; bool restores; };
    const juce::String good = "<state currentPresetName=\"AM Radio\"/>";
    // binaryState wraps text as JUCE's binary XML with an optional length field; each case below
    // changes one part of that wrapper.
    auto truncatedLength = VorqTest::binaryState (good, 100000);
    auto eightBytes = VorqTest::binaryState (good);
    eightBytes.setSize (8);
    auto badMagic = VorqTest::binaryState (good);
    static_cast<char*> (badMagic.getData())[0] = 'X';
    // A lower-case root and a length field larger than the data still restore, as does length 2^31
    // - 1. Eight bytes, a changed first byte, length 0, lengths of 2^31 and above, non-XML text
    // and another root tag restore nothing.
    const std::vector<Case> cases {
        { "lower-case root", VorqTest::binaryState (good), true },
        { "length larger than the data", truncatedLength, true },
        { "eight bytes", eightBytes, false },
        { "wrong magic", badMagic, false },
        { "zero length", VorqTest::binaryState (good, 0), false },
        { "length 2^31 (corrupt)", VorqTest::binaryState (good, 0x80000000u), false },
        { "length 2^32 - 1 (corrupt)", VorqTest::binaryState (good, 0xffffffffu), false },
        { "length 2^31 - 1", VorqTest::binaryState (good, 0x7fffffffu), true },
        { "not XML", VorqTest::binaryState ("{\"json\": true}"), false },
        { "wrong root", VorqTest::binaryState ("<OTHER currentPresetName=\"AM Radio\"/>"), false },
    };
    for (const auto& c : cases)
    {
        VorqAudioProcessorWrapper processor;
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        // Every case counts as a restore, even one that is not read, so the following
        // prepareToPlay must load no default preset.
        EXPECT_TRUE (processor.stateRestored) << c.what;
        EXPECT_EQ (processor.currentPresetName == "AM Radio", c.restores) << c.what;
        processor.prepareToPlay (48000.0, 128);
        if (! c.restores)
        {
            EXPECT_EQ (processor.currentPreset.load(), nullptr) << c.what << ": no default preset after a restore";
        }
    }
}

TEST (PluginState, UnknownAndEmptyPresetNames)
{
    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 128);
    ASSERT_NE (processor.currentPreset.load(), nullptr);

    // A name that matches no preset is kept and saved again, with no preset object behind it. A
    // state without the attribute clears both, even after a preset was loaded.
    const auto unknown = VorqTest::binaryState ("<STATE currentPresetName=\"Gone Preset\"/>");
    processor.setStateInformation (unknown.getData(), (int) unknown.getSize());
    EXPECT_EQ (processor.currentPresetName, "Gone Preset");
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
    EXPECT_EQ (xmlOf (saveOf (processor))->getStringAttribute ("currentPresetName"), "Gone Preset");

    loadPreset (processor, { "AM Radio" });
    const auto empty = VorqTest::binaryState ("<STATE/>");
    processor.setStateInformation (empty.getData(), (int) empty.getSize());
    EXPECT_TRUE (processor.currentPresetName.isEmpty());
    EXPECT_EQ (processor.currentPreset.load(), nullptr);
}

} // namespace
