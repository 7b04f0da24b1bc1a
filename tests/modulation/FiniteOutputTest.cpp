/*
 * Feeds every modulator kind host tempos, positions and elapsed times that are zero, negative,
 * non-finite or extreme, plus non-numeric settings, hostile MSEG point lists, and hostile audio
 * and preparation for the envelope follower. Each check requires the output to stay finite and
 * within its kind's range. expectFiniteUnderEveryHost copies the engine for each combination, so
 * no combination inherits another's state, and advances the copy three ticks before reading the
 * value. Other tests pin the replacements the engines choose: the tempo used when the host's is
 * unusable, the defaults that stand in for NaN settings, and how MSEG points and tensions are
 * cleaned.
 */
#include "modulation/EnvelopeFollowerModulator.h"
#include "modulation/LfoModulator.h"
#include "modulation/ModulationMath.h"
#include "modulation/MsegModulator.h"
#include "modulation/StepSequencerModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Vorq
{
namespace
{

constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();
constexpr auto nanF = std::numeric_limits<float>::quiet_NaN();
constexpr auto infF = std::numeric_limits<float>::infinity();
constexpr auto maxF = std::numeric_limits<float>::max();

// What a host may report, sane or not.
const double hostTempos[] = { 120.0, 0.0, -120.0, nan, inf, -inf, 1.0e9, 1.0e-300, 4.9e-324, 0.5 };
// Positions include −0.0, a negative beat, and values so large that small increments are lost in
// double precision.
const double hostPositions[] = { -1.0, 0.0, 2.5, 1.0e15, 1.0e300, nan, inf, -inf, -0.0 };
// Elapsed times include zero, negative, NaN, infinite and huge values, and a subnormal float.
const float elapsedTimes[] = { 1.0f / 30.0f, 0.0f, -1.0f, nanF, infF, 1.0e30f, 1.0e-40f };

// Every modulator kind in every mode, driven by every host combination, for a few ticks.
template <typename Engine>
void expectFiniteUnderEveryHost (Engine engine, float lowest, float highest)
{
    for (const auto bpm : hostTempos)
        for (const auto ppq : hostPositions)
            for (const auto playing : { false, true })
                for (const auto elapsed : elapsedTimes)
                {
                    // A fresh copy per combination keeps earlier combinations' phase out of this
                    // one.
                    auto copy = engine;
                    // Three ticks so that values left by one tick, such as an accumulated phase,
                    // feed the next.
                    for (int tick = 0; tick < 3; ++tick)
                        copy.advance (elapsed, bpm, ppq, playing);

                    const auto v = copy.getValue();
                    ASSERT_TRUE (std::isfinite (v) && v >= lowest && v <= highest)
                        << "value " << v << " at bpm " << bpm << ", ppq " << ppq << ", playing " << playing
                        << ", elapsed " << elapsed;
                }
}

TEST (ModulatorFiniteOutput, ChosenTempoForHostsThatReportNoUsableOne)
{
    struct Case { double reported; double used; };
    // Tempos from 1 to 1000 pass as reported; zero, negative or non-finite ones become 120, larger
    // ones 1000, and positive ones below 1 become 1.
    const Case cases[] = {
        { 120.0, 120.0 }, { 87.5, 87.5 },
        { 0.0, 120.0 }, { -60.0, 120.0 }, { nan, 120.0 }, { inf, 120.0 }, { -inf, 120.0 },
        { 1.0e9, 1000.0 }, { 1.0e-300, 1.0 }, { 0.5, 1.0 },
    };

    LfoInfo info;
    info.rateMode = 1;
    // Rate mode 1 with default settings runs at the tempo over 60, e.g. 120 BPM gives 2 Hz, so the
    // LFO must use the same replacement tempo.
    const auto lfo = LfoModulator::fromInfo (info).engine;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reported " << c.reported);
        EXPECT_EQ (ModulationMath::usableTempo (c.reported), c.used);
        EXPECT_FLOAT_EQ (lfo.getFrequency (c.reported), static_cast<float> (c.used / 60.0));
    }
}

TEST (ModulatorFiniteOutput, LfoStaysWithinItsRangeWhateverTheHostSays)
{
    // All three rate modes with and without transport sync, at a 20 Hz rate with waveform 3;
    // values must stay within −1 to 1.
    for (const auto rateMode : { 0, 1, 2 })
        for (const auto sync : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "rate mode " << rateMode << " sync " << sync);
            LfoInfo info;
            info.rate = 20.0f;
            info.rateMode = rateMode;
            info.syncedNoteValue = 0;
            info.transportSync = sync;
            info.waveform = 3;
            expectFiniteUnderEveryHost (LfoModulator::fromInfo (info).engine, -1.0f, 1.0f);
        }
}

TEST (ModulatorFiniteOutput, StepSequencerStaysWithinItsRangeWhateverTheHostSays)
{
    for (const auto glide : { 0.0f, 0.2f, 1.0f })
        for (const auto sync : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "glide " << glide << " sync " << sync);
            StepSequencerInfo info;
            info.stepCount = 7;
            info.glide = glide;
            info.transportSync = sync;
            info.syncedNoteValue = 0;
            // Every step value, including those past the seven played, alternates between 0 and 1,
            // the ends of the output range.
            for (int i = 0; i < maximumStepCount; ++i)
                info.stepValues[static_cast<size_t> (i)] = (i % 2) != 0 ? 1.0f : 0.0f;
            const auto engine = StepSequencerModulator::fromInfo (info).engine;
            expectFiniteUnderEveryHost (engine, 0.0f, 1.0f);

            auto copy = engine;
            // A huge elapsed time at a huge tempo with a negative position must still leave the
            // step index within the seven steps and the step phase in [0, 1).
            copy.advance (1.0e30f, 1.0e9, -1.0, false);
            EXPECT_GE (copy.getCurrentStep(), 0);
            EXPECT_LT (copy.getCurrentStep(), 7);
            EXPECT_GE (copy.getStepPhase(), 0.0f);
            EXPECT_LT (copy.getStepPhase(), 1.0f);
        }
}

TEST (ModulatorFiniteOutput, MsegStaysWithinItsRangeWhateverTheHostSays)
{
    // Loop mode 9 lies outside the modes the other tests use; every combination of tempo and
    // transport sync runs with a 10 ms duration, well under most elapsed times tried.
    for (const auto loopMode : { 0, 1, 2, 9 })
        for (const auto tempoSync : { false, true })
            for (const auto sync : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "loop " << loopMode << " tempo " << tempoSync << " sync " << sync);
                auto info = MsegInfo::makeAdded (1);
                info.loopMode = loopMode;
                info.tempoSync = tempoSync;
                info.transportSync = sync;
                info.syncedNoteValue = 0;
                info.durationMs = 10.0f;
                expectFiniteUnderEveryHost (MsegModulator::fromInfo (info).engine, 0.0f, 1.0f);
            }
}

// NaN settings fall back to the defaults: LFO rate 1 and phase 0, glide 0.2, MSEG duration 1000
// ms, and the follower's 10 ms attack, 100 ms release, sensitivity 1 and 100 Hz filter.
TEST (ModulatorFiniteOutput, NonNumericSettingsRunAsTheirDefaults)
{
    LfoInfo lfoInfo;
    lfoInfo.rate = nanF;
    lfoInfo.phaseOffset = nanF;
    const auto lfo = LfoModulator::fromInfo (lfoInfo).engine.getSettings();
    EXPECT_EQ (lfo.rate, 1.0f);
    EXPECT_EQ (lfo.phaseOffset, 0.0f);

    StepSequencerInfo seqInfo;
    seqInfo.glide = nanF;
    seqInfo.stepValues[3] = nanF;
    seqInfo.stepValues[4] = infF;
    const auto seq = StepSequencerModulator::fromInfo (seqInfo).engine.getSettings();
    EXPECT_EQ (seq.glide, 0.2f);
    // A NaN step value becomes 0.5, while an infinite one is clamped to 1.
    EXPECT_EQ (seq.stepValues[3], 0.5f);
    EXPECT_EQ (seq.stepValues[4], 1.0f);

    auto msegInfo = MsegInfo::makeAdded (1);
    msegInfo.durationMs = nanF;
    EXPECT_EQ (MsegModulator::fromInfo (msegInfo).engine.getSettings().durationMs, 1000.0f);

    EnvelopeFollowerInfo followerInfo;
    followerInfo.attackMs = nanF;
    followerInfo.releaseMs = nanF;
    followerInfo.sensitivity = nanF;
    followerInfo.filterFrequency = nanF;
    followerInfo.filterEnabled = true;
    auto follower = EnvelopeFollowerModulator::fromInfo (followerInfo, 44100.0, 512);
    const auto& settings = follower.engine.getSettings();
    EXPECT_EQ (settings.attackMs, 10.0f);
    EXPECT_EQ (settings.releaseMs, 100.0f);
    EXPECT_EQ (settings.sensitivity, 1.0f);
    EXPECT_EQ (settings.filterFrequency, 100.0f);
}

// Point lists a stored state or the page can hand over whole.
struct HostilePoints
{
    const char* name;
    std::vector<MsegPoint> points;
    // False only where the points' own values lie far outside 0 to 1; that list is checked for
    // finiteness alone.
    bool valuesInUnitRange;
};

std::vector<HostilePoints> hostilePointLists()
{
    std::vector<HostilePoints> lists {
        { "empty", {}, true },
        { "NaN everywhere", { { nanF, nanF, 1, nanF }, { nanF, nanF, 2, nanF }, { 0.5f, nanF, 3, nanF } }, true },
        { "infinities", { { -infF, infF, 1, -infF }, { infF, -infF, 2, infF }, { 0.3f, infF, 0, 0.0f } }, true },
        { "unsorted", { { 0.9f, 0.1f, 1, 0.5f }, { 0.1f, 0.9f, 2, -0.5f }, { 0.5f, 0.4f, 3, 0.9f } }, true },
        { "all at one time", { { 0.5f, 0.2f, 0, 0 }, { 0.5f, 0.8f, 1, 0 }, { 0.5f, 0.4f, 2, 0 }, { 0.5f, 1.0f, 3, 0 } }, true },
        { "tensions beyond the range", { { 0.0f, 0.0f, 1, -5.0f }, { 0.3f, 1.0f, 2, 5.0f }, { 0.6f, 0.0f, 1, 1.0e30f },
                                          { 0.8f, 1.0f, 2, -1.0e30f }, { 1.0f, 0.5f, 3, 40.0f } }, true },
        { "inner times outside 0 to 1", { { -3.0f, 0.2f, 1, -2.0f }, { -2.0f, 0.9f, 2, 2.0f }, { 7.0f, 0.1f, 3, 0 },
                                           { 9.0f, 0.6f, 0, 0 } }, true },
        { "extreme values", { { 0.0f, maxF, 0, 0 }, { 0.5f, -maxF, 3, 0 }, { 1.0f, maxF, 1, 0 } }, false },
        { "extreme times", { { -maxF, 0.2f, 0, 0 }, { maxF, 0.8f, 0, 0 }, { 1.0e-45f, 0.5f, 0, 0 } }, true },
        { "single NaN point", { { nanF, nanF, 4, nanF } }, true },
    };

    // A fixed seed keeps the 10000 random points the same on every run.
    std::mt19937 random (17);
    std::uniform_real_distribution<float> wide (-2.0f, 3.0f);
    std::vector<MsegPoint> many;
    // Times fall in [−2, 3), tensions in [−6, 9), the integer field in 0 to 5, and values in [0,
    // 1), with every third value exactly 0.5.
    for (int i = 0; i < 10000; ++i)
        many.push_back ({ wide (random), (i % 3) == 0 ? 0.5f : std::abs (std::fmod (wide (random), 1.0f)),
                          static_cast<int> (random() % 6), wide (random) * 3.0f });
    lists.push_back ({ "10000 random points", many, true });
    return lists;
}

TEST (ModulatorFiniteOutput, MsegCurveStaysFiniteForHostilePoints)
{
    // Positions cover both ends, points just inside them, values outside 0 to 1, NaN and infinity.
    const float positions[] = { 0.0f, 1.0e-7f, 0.1f, 0.25f, 0.3f, 0.5f, 0.75f, 0.999999f, 1.0f, -1.0f, 2.0f, nanF, infF };

    for (const auto& list : hostilePointLists())
    {
        SCOPED_TRACE (list.name);
        Mseg mseg;
        mseg.setPoints (list.points);

        const auto& played = mseg.getPoints();
        // Even the empty list leaves at least one point played.
        ASSERT_FALSE (played.empty());
        for (const auto& p : played)
            ASSERT_TRUE (std::isfinite (p.time) && std::isfinite (p.value) && std::isfinite (p.curveTension));

        for (const auto x : positions)
        {
            const auto v = mseg.getValueAt (x);
            ASSERT_TRUE (std::isfinite (v)) << "x " << x;
            if (list.valuesInUnitRange)
            {
                EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << "x " << x << " value " << v;
            }

            const auto segment = mseg.findSegment (x);
            EXPECT_GE (segment, 0);
            // A segment index lies between 0 and two below the point count, and stays 0 for a
            // single point.
            EXPECT_LE (segment, std::max (0, static_cast<int> (played.size()) - 2));
        }

        for (const auto loopMode : { 0, 1, 2 })
        {
            auto info = MsegInfo::makeAdded (1);
            info.loopMode = loopMode;
            info.durationMs = 10.0f;
            auto running = mseg;
            running.setSettings (info);
            for (int tick = 0; tick < 40; ++tick)
            {
                // Elapsed time grows by 1.3 ms per tick, to about 51 ms at tick 39, so each step
                // alone can exceed the 10 ms duration several times over.
                running.advance (0.0013f * static_cast<float> (tick), 120.0, -1.0, false);
                ASSERT_TRUE (std::isfinite (running.getValue())) << "loop " << loopMode << " tick " << tick;
            }
        }
    }
}

TEST (ModulatorFiniteOutput, MsegKeepsFiniteOutOfRangeValuesButReplacesNonNumbers)
{
    Mseg mseg;
    mseg.setPoints ({ { 0.0f, -0.5f, 0, 0 }, { 0.5f, nanF, 0, nanF }, { 1.0f, infF, 0, -infF } });

    // Finite values outside 0 to 1, such as −0.5, are kept as given; a NaN value or tension
    // becomes 0, and infinite ones clamp to ±1.
    const auto& points = mseg.getPoints();
    EXPECT_EQ (points[0].value, -0.5f);
    EXPECT_EQ (points[1].value, 0.0f);
    EXPECT_EQ (points[1].curveTension, 0.0f);
    EXPECT_EQ (points[2].value, 1.0f);
    EXPECT_EQ (points[2].curveTension, -1.0f);
    EXPECT_FLOAT_EQ (mseg.getValueAt (0.0f), -0.5f);
}

TEST (ModulatorFiniteOutput, MsegTensionsBeyondTheRangeShapeAsTheNearestEnd)
{
    struct Case { int curveType; float tension; float asTension; };
    // Tensions beyond ±1, up to 1e30, must shape exactly like the nearest end for curve types 1 to
    // 3.
    const Case cases[] = {
        { 1, -3.0f, -1.0f }, { 1, 7.0f, 1.0f }, { 2, 3.0f, 1.0f }, { 2, -9.0f, -1.0f }, { 3, 1.0e30f, 1.0f },
    };

    for (const auto& c : cases)
        for (const auto t : { 0.0f, 0.1f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "curve " << c.curveType << " tension " << c.tension << " t " << t);
            const auto shaped = Mseg::shapeSegment (t, c.curveType, c.tension);
            EXPECT_TRUE (std::isfinite (shaped));
            EXPECT_EQ (shaped, Mseg::shapeSegment (t, c.curveType, c.asTension));
        }
}

TEST (ModulatorFiniteOutput, EnvelopeFollowerSurvivesHostileAudioAndPreparation)
{
    struct Prep { double sampleRate; int blockSize; };
    // Sample rates that are zero, negative, NaN, infinite or absurdly high, with block sizes from
    // negative to 2^30.
    const Prep preparations[] = { { 44100.0, 512 }, { 0.0, 0 }, { -48000.0, -5 }, { nan, 1 << 30 }, { inf, 64 }, { 1.0e12, 512 } };
    const float hostile[] = { nanF, infF, -infF, 1.0e30f, -maxF, 1.0e-40f };

    for (const auto& prep : preparations)
        for (const auto detectionMode : { 0, 1 })
            for (const auto filterEnabled : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "rate " << prep.sampleRate << " block " << prep.blockSize << " mode "
                                                 << detectionMode << " filter " << filterEnabled);
                EnvelopeFollowerInfo info;
                info.detectionMode = detectionMode;
                info.filterEnabled = filterEnabled;
                info.attackMs = 0.1f;
                info.releaseMs = 1.0f;
                auto follower = EnvelopeFollowerModulator::fromInfo (info, prep.sampleRate, prep.blockSize).engine;
                // Whatever the preparation, the RMS window stays between 1 and 40000 samples.
                EXPECT_GE (follower.getRmsWindowLength(), 1);
                EXPECT_LE (follower.getRmsWindowLength(), 40000);

                std::vector<float> left (600, 0.1f), right (600, -0.1f);
                // Hostile values sit every 50 samples on the left and 7 samples later on the
                // right, so both channels meet each of them.
                for (size_t i = 0; i < std::size (hostile); ++i)
                    left[i * 50] = right[i * 50 + 7] = hostile[i];
                // A third channel with a null pointer is passed and counted; the value must still
                // come out finite and at most 1.
                const float* channels[] = { left.data(), right.data(), nullptr };
                follower.process (channels, 3, 600, nullptr, 0);
                ASSERT_TRUE (std::isfinite (follower.getValue()));
                EXPECT_LE (follower.getValue(), 1.0f);

                // Not poisoned: after silence a loud signal lifts it again. A NaN left in the filter
                // or the RMS sum would read as level 0 for good and let it only fall.
                std::vector<float> silence (4096, 0.0f), loud (4096, 0.9f);
                for (size_t i = 1; i < loud.size(); i += 2)
                    loud[i] = -0.9f; // passes the high-pass too
                const float* quiet[] = { silence.data() };
                const float* full[] = { loud.data() };
                // Twenty silent blocks of 4096 samples let the value fall before the loud run is
                // measured.
                for (int i = 0; i < 20; ++i)
                    follower.process (quiet, 1, 4096, nullptr, 0);
                const auto afterSilence = follower.getValue();
                for (int i = 0; i < 20; ++i)
                    follower.process (full, 1, 4096, nullptr, 0);
                // The value must rise more than 0.02 above its post-silence level to show the
                // state recovered.
                EXPECT_GT (follower.getValue(), afterSilence + 0.02f);
                ASSERT_TRUE (std::isfinite (follower.getValue()));
            }
}

} // namespace
} // namespace Vorq
