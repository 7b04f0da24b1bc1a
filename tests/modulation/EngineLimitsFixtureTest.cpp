// The page's band and modulator fields keep to the ranges the engine plays.
// Both sides check themselves against one committed table of those ranges, so
// a field that offers what the engine clamps away (or refuses what it plays)
// fails there, and a changed engine limit fails here until the table follows.

#include "core/SharedConstants.h"
#include "engine/BandTable.h"
#include "modulation/EnvelopeFollowerModulator.h"
#include "modulation/Lfo.h"
#include "modulation/Mseg.h"
#include "modulation/StepSequencer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <type_traits>

namespace
{

using Vorq::EnvelopeFollowerInfo;
using Vorq::LfoInfo;
using Vorq::MsegInfo;
using Vorq::StepSequencerInfo;

// Reads the committed table from the path the build defines; a missing or malformed file gives a
// var without the expected objects, which each test's first assertion reports together with that
// path.
juce::var loadFixture()
{
    return juce::JSON::parse (juce::File (VORQ_ENGINE_LIMITS_FIXTURE).loadFileAsString());
}

// What the engine plays for a typed value of one setting; whole-number settings take it truncated.
struct Setting
{
    // Set for integral fields: the test then probes one unit past each end instead of a thousandth
    // of the range, and compares the played value without rounding it through float.
    bool whole;
    // Maps a typed value to the value the engine keeps for it after setSettings.
    std::function<double (double)> plays;
};

// Each call of the returned function writes the typed value into a fresh default Info through the
// member pointer, cast to the field's type (so 2.7 becomes 2 for an int). It then hands that Info
// to a fresh Engine and reads the setting back, so no case sees an earlier case's state.
template <typename Info, typename Engine, typename Field, typename Played>
Setting setting (Field Info::*field, Played played)
{
    return { std::is_integral_v<Field>, [field, played] (double typed) {
        Info info;
        info.*field = static_cast<Field> (typed);
        Engine engine;
        engine.setSettings (info);
        return static_cast<double> (played (engine.getSettings()));
    } };
}

// Works like setting, but the follower's engine is built through
// EnvelopeFollowerModulator::fromInfo at 44100 Hz and 512 samples rather than default-constructed;
// every field it covers is a float, so whole is false.
Setting envelopeSetting (float EnvelopeFollowerInfo::*field, float Vorq::EnvelopeFollower::Settings::*played)
{
    return { false, [field, played] (double typed) {
        EnvelopeFollowerInfo info;
        info.*field = static_cast<float> (typed);
        const auto follower = Vorq::EnvelopeFollowerModulator::fromInfo (std::move (info), 44100.0, 512);
        return static_cast<double> (follower.engine.getSettings().*played);
    } };
}

// Keys are the table's modulator kind and setting name joined by a dot, as the test builds them;
// the test fails both for a table entry missing here and for an entry here missing from the table.
std::map<juce::String, Setting> modulatorSettings()
{
    using Vorq::EnvelopeFollower;
    using Vorq::Lfo;
    using Vorq::Mseg;
    using Vorq::StepSequencer;
    return {
        { "lfo.rate", setting<LfoInfo, Lfo> (&LfoInfo::rate, [] (const Lfo::Settings& s) { return s.rate; }) },
        { "lfo.barCount", setting<LfoInfo, Lfo> (&LfoInfo::barCount, [] (const Lfo::Settings& s) { return s.barCount; }) },
        { "lfo.phaseOffset", setting<LfoInfo, Lfo> (&LfoInfo::phaseOffset, [] (const Lfo::Settings& s) { return s.phaseOffset; }) },
        { "envelope.attackMs", envelopeSetting (&EnvelopeFollowerInfo::attackMs, &EnvelopeFollower::Settings::attackMs) },
        { "envelope.releaseMs", envelopeSetting (&EnvelopeFollowerInfo::releaseMs, &EnvelopeFollower::Settings::releaseMs) },
        { "envelope.sensitivity", envelopeSetting (&EnvelopeFollowerInfo::sensitivity, &EnvelopeFollower::Settings::sensitivity) },
        { "envelope.filterFrequency", envelopeSetting (&EnvelopeFollowerInfo::filterFrequency, &EnvelopeFollower::Settings::filterFrequency) },
        { "steps.stepCount", setting<StepSequencerInfo, StepSequencer> (&StepSequencerInfo::stepCount,
                                                                        [] (const StepSequencer::Settings& s) { return s.stepCount; }) },
        { "steps.glide", setting<StepSequencerInfo, StepSequencer> (&StepSequencerInfo::glide,
                                                                    [] (const StepSequencer::Settings& s) { return s.glide; }) },
        { "mseg.durationMs", setting<MsegInfo, Mseg> (&MsegInfo::durationMs, [] (const Mseg::Settings& s) { return s.durationMs; }) },
    };
}

// The value typed, as the engine stores it before clamping.
double asStored (double value, bool whole)
{
    // A double such as 0.1 is not exactly the float the engine stores, so a float setting's
    // expected value is rounded the same way before the exact comparison.
    return whole ? value : static_cast<double> (static_cast<float> (value));
}

TEST (EngineLimitsFixture, EveryModulatorSettingPlaysWithinTheCommittedRangeAndUpToItsEnds)
{
    const auto fixture = loadFixture();
    const auto* kinds = fixture["modulators"].getDynamicObject();
    ASSERT_NE (kinds, nullptr) << "fixture missing or unreadable: " << VORQ_ENGINE_LIMITS_FIXTURE;

    auto settings = modulatorSettings();
    size_t checked = 0;
    for (const auto& kind : kinds->getProperties())
    {
        const auto* ranges = kind.value.getDynamicObject();
        ASSERT_NE (ranges, nullptr);
        for (const auto& range : ranges->getProperties())
        {
            const auto name = kind.name.toString() + "." + range.name.toString();
            const auto found = settings.find (name);
            ASSERT_NE (found, settings.end()) << name << " is in the table but not checked here";
            const auto& s = found->second;
            const double lo = range.value[0], hi = range.value[1];
            // Probe distance: 1 for whole-number settings, otherwise a thousandth of the range,
            // e.g. 0.002 for a range of 0 to 2.
            const double step = s.whole ? 1.0 : (hi - lo) * 0.001;
            // [typed, played]: a step outside each end plays the end; the ends and a step inside play as typed.
            const std::pair<double, double> cases[] = { { lo - step, lo }, { lo, lo }, { lo + step, lo + step },
                                                        { hi - step, hi - step }, { hi, hi }, { hi + step, hi } };
            for (const auto& [typed, played] : cases)
                EXPECT_EQ (s.plays (typed), asStored (played, s.whole)) << name << " typed " << typed;
            ++checked;
        }
    }
    // Each table entry found adds one to checked, so a count below the map's size means some map
    // entry never appeared in the table.
    EXPECT_EQ (checked, settings.size()) << "a clamped setting is missing from the table";
}

TEST (EngineLimitsFixture, BandFrequencyAndQAreClampedAsTheTableSays)
{
    const auto fixture = loadFixture();
    const auto band = fixture["band"];
    ASSERT_TRUE (band.isObject()) << "fixture missing or unreadable: " << VORQ_ENGINE_LIMITS_FIXTURE;

    // The table gives the lowest frequency and, instead of a highest one, the highest as a share
    // of the sample rate; the second element of freq must stay empty.
    const auto lowestFreq = (float) (double) band["freq"][0];
    const auto share = (double) band["freqHighestPerSampleRate"];
    const auto lowestQ = (float) (double) band["q"][0];
    EXPECT_TRUE (band["freq"][1].isVoid()) << "the highest frequency follows the rate";
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The ceiling for this rate, held as a float so the exact comparisons below match it.
        const auto highest = static_cast<float> (share * rate);
        // One hertz outside, at and inside each end: outside clamps to the end, the rest pass
        // unchanged.
        EXPECT_EQ (Vorq::clampBandFrequency (rate, lowestFreq - 1.0f), lowestFreq) << rate;
        EXPECT_EQ (Vorq::clampBandFrequency (rate, lowestFreq), lowestFreq) << rate;
        EXPECT_EQ (Vorq::clampBandFrequency (rate, lowestFreq + 1.0f), lowestFreq + 1.0f) << rate;
        EXPECT_EQ (Vorq::clampBandFrequency (rate, highest - 1.0f), highest - 1.0f) << rate;
        EXPECT_EQ (Vorq::clampBandFrequency (rate, highest), highest) << rate;
        EXPECT_EQ (Vorq::clampBandFrequency (rate, highest + 1.0f), highest) << rate;
    }
    // Q is bounded only below; 1000 passing unchanged shows there is no ceiling.
    EXPECT_EQ (Vorq::clampBandQ (lowestQ - 0.01f), lowestQ);
    EXPECT_EQ (Vorq::clampBandQ (lowestQ), lowestQ);
    EXPECT_EQ (Vorq::clampBandQ (lowestQ + 0.01f), lowestQ + 0.01f);
    EXPECT_EQ (Vorq::clampBandQ (1000.0f), 1000.0f) << "Q has no upper limit";

    // Gains beyond the table's ends play as its ends.
    for (const auto& limit : { band["gain"][0], band["gain"][1] })
    {
        const auto end = (float) (double) limit;
        // One decibel away from zero at each end: −1 dB below a negative end, +1 dB above a
        // non-negative one.
        const auto outward = end < 0.0f ? -1.0f : 1.0f;
        // A decibel beyond the end plays as the end, while a decibel inside plays differently,
        // which pins the clamp at the table's value rather than further in.
        EXPECT_EQ (Vorq::decibelGainFromTable (end + outward), Vorq::decibelGainFromTable (end)) << end;
        EXPECT_NE (Vorq::decibelGainFromTable (end - outward), Vorq::decibelGainFromTable (end)) << end;
    }
}

} // namespace
