/*
 * Checks the envelope follower engine as EnvelopeFollowerModulator::fromInfo builds it: its
 * defaults, clamped settings, sample-rate-derived window and coefficients, and how each process
 * call moves the value. Block owns per-channel sample vectors plus the pointer array the engine
 * reads, and process passes a Block as main input with an optional side-chain Block. As the
 * expectations show, the value takes one attack or release step per call toward the block's level,
 * so most tests compare against (1 − k) × level after a single block from silence. Later tests
 * cover the detection filter, its cut-off glide, blocks longer than prepared and independence
 * between followers kept in one vector.
 */
#include "modulation/EnvelopeFollowerModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Vorq
{
namespace
{

// Channels of one block, with the pointer array the follower takes.
struct Block
{
    // Every channel starts filled with level; pointers are taken after all channels exist and
    // point into data, so the vectors must not be resized later.
    Block (int numChannels, int numSamples, float level = 0.0f)
        : data (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (numSamples), level))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    int numChannels() const { return static_cast<int> (data.size()); }
    // With no channels this reports zero samples, so Block (0, 512) hands the engine zero channels
    // and zero samples.
    int numSamples() const { return data.empty() ? 0 : static_cast<int> (data[0].size()); }

    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
};

// Without a side-chain the engine gets a null pointer array and zero side channels.
void process (EnvelopeFollower& follower, const Block& main, const Block* side = nullptr)
{
    follower.process (main.pointers.data(), main.numChannels(), main.numSamples(),
                      side != nullptr ? side->pointers.data() : nullptr, side != nullptr ? side->numChannels() : 0);
}

Block sine (int numSamples, double frequency, double sampleRate, float amplitude, int numChannels = 1)
{
    Block block (numChannels, numSamples);
    for (auto& channel : block.data)
        for (int i = 0; i < numSamples; ++i)
            channel[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * i / sampleRate));
    return block;
}

EnvelopeFollowerModulator makeFollower (EnvelopeFollowerInfo info, double sampleRate = 44100.0, int blockSize = 512)
{
    return EnvelopeFollowerModulator::fromInfo (std::move (info), sampleRate, blockSize);
}

TEST (EnvelopeFollower, NewFollowerHasTheDocumentedDefaults)
{
    const auto follower = EnvelopeFollowerModulator::makeDefault (5, 44100.0, 512);

    EXPECT_EQ (follower.info.id, 5);
    EXPECT_FLOAT_EQ (follower.info.attackMs, 10.0f);
    EXPECT_FLOAT_EQ (follower.info.releaseMs, 100.0f);
    EXPECT_FLOAT_EQ (follower.info.sensitivity, 1.0f);
    EXPECT_EQ (follower.info.detectionMode, 0);
    EXPECT_EQ (follower.info.audioSource, 0);
    EXPECT_FALSE (follower.info.filterEnabled);
    EXPECT_EQ (follower.info.filterType, 0);
    EXPECT_FLOAT_EQ (follower.info.filterFrequency, 100.0f);
    EXPECT_TRUE (follower.info.enabled);
    // The value starts at zero, and the filter's current cut-off starts at the filter frequency
    // setting.
    EXPECT_EQ (follower.engine.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (follower.engine.getCurrentCutoff(), 100.0f);
}

TEST (EnvelopeFollower, OutOfRangeSettingsRunClampedAndAreKeptInTheInfoPart)
{
    // Info keeps what was typed while the engine's settings are clamped: attack at least 0.1 ms,
    // release at most 2000 ms, sensitivity between 0 and 2, filter between 20 and 20000 Hz.
    EnvelopeFollowerInfo info;
    info.attackMs = 0.0f;
    info.releaseMs = 5000.0f;
    info.sensitivity = 3.0f;
    info.filterFrequency = 5.0f;
    const auto low = makeFollower (info);
    EXPECT_EQ (low.info.attackMs, 0.0f);
    EXPECT_EQ (low.info.filterFrequency, 5.0f);
    EXPECT_FLOAT_EQ (low.engine.getSettings().attackMs, 0.1f);
    EXPECT_FLOAT_EQ (low.engine.getSettings().releaseMs, 2000.0f);
    EXPECT_FLOAT_EQ (low.engine.getSettings().sensitivity, 2.0f);
    EXPECT_FLOAT_EQ (low.engine.getSettings().filterFrequency, 20.0f);

    info.filterFrequency = 30000.0f;
    info.sensitivity = -1.0f;
    const auto high = makeFollower (info);
    EXPECT_FLOAT_EQ (high.engine.getSettings().filterFrequency, 20000.0f);
    EXPECT_FLOAT_EQ (high.engine.getSettings().sensitivity, 0.0f);

    // The filter never goes above 0.49 x the sample rate.
    EXPECT_FLOAT_EQ (EnvelopeFollower::usableCutoff (20000.0f, 32000.0), 15680.0f);
    // The 20 Hz floor still holds here; in the line above, 0.49 × 32000 Hz = 15680 Hz stays under
    // the 20000 Hz setting.
    EXPECT_FLOAT_EQ (EnvelopeFollower::usableCutoff (5.0f, 44100.0), 20.0f);
}

TEST (EnvelopeFollower, WindowAndCoefficientsFollowTheSampleRate)
{
    struct Case { double sampleRate; float attackMs; int window; float attackCoeff; };
    // The window holds 10 ms of samples (441 at 44.1 kHz), and the attack coefficient is exp(−1 /
    // attack in samples). At 8 kHz the window is still 80 samples, while 0.1 ms would be 0.8
    // samples; that is raised to one sample, giving exp(−1).
    const Case cases[] = {
        { 44100.0, 10.0f, 441, std::exp (-1.0f / 441.0f) },
        { 48000.0, 10.0f, 480, std::exp (-1.0f / 480.0f) },
        { 96000.0, 10.0f, 960, std::exp (-1.0f / 960.0f) },
        { 8000.0, 0.1f, 80, std::exp (-1.0f) }, // below one sample: max (1, 0.8)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, attack " << c.attackMs);
        EnvelopeFollowerInfo info;
        info.attackMs = c.attackMs;
        const auto follower = makeFollower (info, c.sampleRate);
        EXPECT_EQ (follower.engine.getRmsWindowLength(), c.window);
        EXPECT_FLOAT_EQ (follower.engine.getAttackCoefficient(), c.attackCoeff);
    }
}

TEST (EnvelopeFollower, TheEnvelopeTakesOneStepPerBlockTowardTheBlocksLevel)
{
    struct Case { const char* name; int detectionMode; float sensitivity; float left; float right; int numSamples; float level; };
    // Peak mode averages the channels' signed samples, so 0.5 and −0.5 cancel and 0.6 and 0.2 give
    // 0.4; the level is scaled by sensitivity and capped at 1. RMS divides the sum of squares by
    // the full window, so 110 of 441 samples read as 0.5 × √(110/441).
    const Case cases[] = {
        { "full scale peak", 0, 1.0f, 1.0f, 1.0f, 512, 1.0f },
        { "sensitivity 2 clamps the level to 1", 0, 2.0f, 0.7f, 0.7f, 512, 1.0f },
        { "opposite channels cancel", 0, 1.0f, 0.5f, -0.5f, 512, 0.0f },
        { "stereo mean", 0, 1.0f, 0.6f, 0.2f, 512, 0.4f },
        { "RMS of a constant once the window is full", 1, 1.0f, 0.5f, 0.5f, 1024, 0.5f },
        { "RMS before the window is full", 1, 1.0f, 0.5f, 0.5f, 110, 0.5f * std::sqrt (110.0f / 441.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EnvelopeFollowerInfo info;
        info.detectionMode = c.detectionMode;
        info.sensitivity = c.sensitivity;
        auto follower = makeFollower (info);

        Block block (2, c.numSamples);
        std::fill (block.data[0].begin(), block.data[0].end(), c.left);
        std::fill (block.data[1].begin(), block.data[1].end(), c.right);
        process (follower.engine, block);

        const auto k = follower.engine.getAttackCoefficient();
        // From silence, one attack step reaches (1 − k) × level; a zero level leaves the value at
        // zero.
        const auto expected = c.level > 0.0f ? (1.0f - k) * c.level : 0.0f;
        EXPECT_NEAR (follower.engine.getValue(), expected, 2.0e-5f * (1.0f - k) + 1.0e-7f);
    }

    // 10 ms attack at 44.1 kHz: a full-scale block after silence reaches about 0.00227.
    auto follower = makeFollower ({});
    // With k = exp(−1/441), one step gives 1 − k ≈ 0.00227.
    process (follower.engine, Block (1, 512, 1.0f));
    EXPECT_NEAR (follower.engine.getValue(), 0.00227f, 1.0e-5f);
}

TEST (EnvelopeFollower, AnEqualOrLowerLevelReleases)
{
    EnvelopeFollowerInfo info;
    info.attackMs = 0.1f;
    auto follower = makeFollower (info);
    // With a 0.1 ms attack the coefficient is exp(−1/4.41) ≈ 0.80, so twenty blocks bring the
    // envelope close to 0.8.
    for (int i = 0; i < 20; ++i)
        process (follower.engine, Block (1, 512, 0.8f));
    const auto before = follower.engine.getEnvelope();

    process (follower.engine, Block (1, 512, 0.0f));
    const auto k = follower.engine.getReleaseCoefficient();
    // A lower level takes one release step: level zero leaves the release coefficient × the
    // previous envelope.
    EXPECT_FLOAT_EQ (follower.engine.getValue(), k * before);
}

TEST (EnvelopeFollower, DisabledOrSilentBlocksDecayBy099PerBlock)
{
    EnvelopeFollowerInfo info;
    info.attackMs = 0.1f;
    auto follower = makeFollower (info);
    for (int i = 0; i < 20; ++i)
        process (follower.engine, Block (1, 512, 0.5f));
    const auto start = follower.engine.getEnvelope();
    // Twenty blocks at 0.5 with a fast attack must have lifted the envelope near 0.5 before decay
    // is measured.
    ASSERT_GT (start, 0.4f);

    info.enabled = false;
    follower.engine.setSettings (info);
    process (follower.engine, Block (1, 512, 1.0f));
    // While disabled, even a full-scale block only multiplies the value by 0.99.
    EXPECT_FLOAT_EQ (follower.engine.getValue(), start * 0.99f);
    for (int i = 0; i < 9; ++i)
        process (follower.engine, Block (1, 512, 1.0f));
    // Ten blocks in all: 0.99^10 ≈ 0.904 of the start.
    EXPECT_NEAR (follower.engine.getValue(), start * std::pow (0.99f, 10.0f), 1.0e-6f);

    // Enabled again, a block without samples or without main channels also only decays.
    info.enabled = true;
    follower.engine.setSettings (info);
    const auto held = follower.engine.getEnvelope();
    process (follower.engine, Block (1, 0));
    process (follower.engine, Block (0, 512));
    // Block (1, 0) has no samples and Block (0, 512) reports none either, so each block decays
    // once: two factors of 0.99.
    EXPECT_FLOAT_EQ (follower.engine.getValue(), held * 0.99f * 0.99f);
}

TEST (EnvelopeFollower, SideChainIsHeardWhenChosenAndPresentElseTheMainInput)
{
    struct Case { const char* name; int audioSource; bool sidePresent; bool hearsSide; };
    const Case cases[] = {
        { "side-chain chosen and present", 1, true, true },
        { "side-chain chosen but absent", 1, false, false },
        { "main input chosen", 0, true, false },
        { "unknown source is the main input", 7, true, false },
    };

    // Levels 0.25 and 1 differ, so the first attack step shows which input was heard.
    const Block main (2, 512, 0.25f);
    const Block side (2, 512, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EnvelopeFollowerInfo info;
        info.audioSource = c.audioSource;
        auto follower = makeFollower (info);
        process (follower.engine, main, c.sidePresent ? &side : nullptr);

        const auto k = follower.engine.getAttackCoefficient();
        EXPECT_FLOAT_EQ (follower.engine.getValue(), (1.0f - k) * (c.hearsSide ? 1.0f : 0.25f));
    }
}

TEST (EnvelopeFollower, DetectionFilterPassesItsBandAndRejectsTheOther)
{
    struct Case { const char* name; int filterType; float cutoff; double toneHz; bool passes; };
    // Filter type 0 is the high-pass and 1 the low-pass; each case plays one second of a
    // full-scale tone with a fast attack and release, so the value follows the filtered level at
    // the end. Passing means above 0.7 of a full-scale attack step, rejecting means below 0.1.
    const Case cases[] = {
        { "high-pass rejects a low tone", 0, 2000.0f, 50.0, false },
        { "high-pass passes a high tone", 0, 200.0f, 5000.0, true },
        { "low-pass rejects a high tone", 1, 200.0f, 8000.0, false },
        { "low-pass passes a low tone", 1, 2000.0f, 60.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EnvelopeFollowerInfo info;
        info.filterEnabled = true;
        info.filterType = c.filterType;
        info.filterFrequency = c.cutoff;
        info.attackMs = 0.1f;
        info.releaseMs = 1.0f;
        auto follower = makeFollower (info);

        const auto tone = sine (44100, c.toneHz, 44100.0, 1.0f);
        process (follower.engine, tone);

        if (c.passes)
        {
            EXPECT_GT (follower.engine.getValue(), 0.7f * (1.0f - follower.engine.getAttackCoefficient()));
        }
        else
        {
            EXPECT_LT (follower.engine.getValue(), 0.1f);
        }
    }
}

TEST (EnvelopeFollower, ACutoffChangeGlidesGeometricallyOver50Milliseconds)
{
    EnvelopeFollowerInfo info;
    info.filterEnabled = true;
    auto follower = makeFollower (info);

    info.filterFrequency = 1000.0f;
    follower.engine.setSettings (info);
    // setSettings does not move the cut-off at once; the glide happens in process.
    EXPECT_FLOAT_EQ (follower.engine.getCurrentCutoff(), 100.0f);

    process (follower.engine, Block (1, 441, 0.1f));
    // 441 samples are 10 ms, a fifth of the 50 ms glide, so a geometric glide from 100 to 1000 Hz
    // stands at 100 × 10^(1/5) ≈ 158.5 Hz.
    EXPECT_NEAR (follower.engine.getCurrentCutoff(), 100.0f * std::pow (10.0f, 0.2f), 0.05f);

    for (int i = 0; i < 4; ++i)
        process (follower.engine, Block (1, 441, 0.1f));
    // After five such blocks, 50 ms in all, the cut-off sits exactly on the target.
    EXPECT_FLOAT_EQ (follower.engine.getCurrentCutoff(), 1000.0f);

    // Preparing again jumps to the setting.
    info.filterFrequency = 300.0f;
    follower.engine.setSettings (info);
    follower.engine.prepare (44100.0, 512);
    EXPECT_FLOAT_EQ (follower.engine.getCurrentCutoff(), 300.0f);
}

TEST (EnvelopeFollower, BlocksLongerThanPreparedGiveTheSameResult)
{
    EnvelopeFollowerInfo info;
    info.filterEnabled = true;
    info.filterFrequency = 500.0f;
    info.detectionMode = 1;

    for (const auto filterType : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "filter type " << filterType);
        info.filterType = filterType;
        // The 64-sample and 16384-sample preparations get the same blocks, most of them longer
        // than 64 samples. Results must match bit for bit, so a block longer than prepared must
        // not change the arithmetic.
        auto small = makeFollower (info, 48000.0, 64);
        auto large = makeFollower (info, 48000.0, 16384);

        for (const auto numSamples : { 100, 3000, 12000, 700 })
        {
            const auto block = sine (numSamples, 440.0 + numSamples, 48000.0, 0.6f, 2);
            process (small.engine, block);
            process (large.engine, block);
            EXPECT_EQ (small.engine.getValue(), large.engine.getValue());
        }
    }
}

TEST (EnvelopeFollower, MovingOrRemovingFollowersLeavesTheOthersStateAlone)
{
    EnvelopeFollowerInfo info;
    info.filterEnabled = true;
    info.detectionMode = 1;

    std::vector<EnvelopeFollowerModulator> list;
    list.push_back (makeFollower (info));
    info.filterType = 1;
    info.filterFrequency = 3000.0f;
    list.push_back (makeFollower (info));
    // twin has the second follower's settings and gets the same input, so it is the reference for
    // that follower's state.
    auto twin = makeFollower (info);

    const auto first = sine (512, 1000.0, 44100.0, 0.9f);
    for (auto& follower : list)
        process (follower.engine, first);
    process (twin.engine, first);

    // Changing the first follower's cut-off must not touch the second's coefficients.
    auto changed = list[0].info;
    changed.filterFrequency = 50.0f;
    list[0].engine.setSettings (changed);
    process (list[0].engine, first);

    list.push_back (makeFollower ({}));
    // Pushing may reallocate, and erasing the first element shifts the second to index 0; its
    // filter and envelope state must move with it.
    list.erase (list.begin());

    for (int i = 0; i < 8; ++i)
    {
        const auto block = sine (512, 200.0 * (i + 1), 44100.0, 0.9f);
        process (list[0].engine, block);
        process (twin.engine, block);
        EXPECT_EQ (list[0].engine.getValue(), twin.engine.getValue());
        EXPECT_EQ (list[0].engine.getCurrentCutoff(), twin.engine.getCurrentCutoff());
    }
}

} // namespace
} // namespace Vorq
