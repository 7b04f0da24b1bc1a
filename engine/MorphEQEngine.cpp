/*
 * Runs the band engine. Writers fill and publish BandUpdates through BandWriter. processBlock
 * takes the newest update, copies the active bank into the other one, applies the update there as
 * a jump or as ramp targets, and flips activeBank before playing. Bands run in series: saturation
 * (pro edition) and then the peak filter. While ramps move, coefficients are rebuilt once per
 * sub-block. With oversampling, saturation runs at the raised rate and the filters at the base
 * rate. Non-finite output silences the block and clears every filter and oversampler memory of the
 * playing bank.
 */
#include "engine/MorphEQEngine.h"

#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Vorq
{

namespace
{
    bool holdsNonFinite (const float* samples, size_t numSamples) noexcept
    {
        // Exponent bits all set: infinity or NaN. Integer test, so it
        // vectorises and is not fooled by NaN comparisons.
        std::uint32_t found = 0;
        for (size_t i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            // For example, 1.0f (0x3f800000) masks to 0x3f800000 and is not counted. Both +inf
            // (0x7f800000) and a quiet NaN (0x7fc00000) mask to 0x7f800000 and are counted.
            found |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
        return found != 0;
    }
} // namespace

MorphEQEngine::MorphEQEngine() = default;
MorphEQEngine::~MorphEQEngine() = default;

//==============================================================================
void MorphEQEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Whatever a writer published before preparation lands now; the ramps
    // below then end at its targets.
    applyPendingUpdate();

    sampleRate = spec.sampleRate;
    maxBlockSize = (int) spec.maximumBlockSize;
    // At most two channels are filtered, matching StereoBiquad's two memories. processBlock leaves
    // any further channels as they came.
    numChannels = (int) std::min<juce::uint32> (spec.numChannels, 2);

    // This gives 2400 steps at 48 kHz and 2205 at 44.1 kHz. Resetting the ramp length also puts
    // each ramp at its target, so bands start the new rate settled.
    const int rampSteps = (int) std::floor (sampleRate * 0.05);
    for (auto& bank : banks)
    {
        for (auto& band : bank.bands)
            band.setRampLength (rampSteps);

        // Memories from the previous stream or rate would otherwise ring into the first block.
        for (auto& filter : bank.filters)
            filter.reset();

        // The sample rate may have changed: every band is rebuilt before it plays again.
        for (auto& key : bank.builtFrom)
            key.fill (std::numeric_limits<float>::quiet_NaN());
    }

    // The oversamplers are built with at least one channel, so they exist even when numChannels is
    // 0.
    const auto channelsForOversampling = (size_t) std::max (numChannels, 1);
    for (size_t i = 0; i < oversamplers.size(); ++i)
    {
        // Slot i oversamples by 2^(i+1): slot 0 is 2x and slot 1 is 4x. Oversampling index n uses
        // slot n - 1, and index 0 means no oversampling.
        oversamplers[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            channelsForOversampling, i + 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        // Each oversampler is sized for maxBlockSize base-rate samples, which is why processBlock
        // feeds it in pieces of that length.
        oversamplers[i]->initProcessing ((size_t) std::max (maxBlockSize, 1));
    }
}

float MorphEQEngine::getLatencyInSamples() const noexcept
{
    // Out-of-range indices, and oversamplers that prepare has not built yet, report no latency.
    const int index = oversamplingIndex.load (std::memory_order_relaxed);
    if (index < 1 || index > (int) oversamplers.size())
        return 0.0f;
    const auto& oversampler = oversamplers[(size_t) (index - 1)];
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void MorphEQEngine::setDriveAmount (float drive) noexcept
{
   #if VORQ_EDITION_PRO
    // A non-finite drive is stored as 0, which makes saturateBand skip every stage.
    driveAmount.store (std::isfinite (drive) ? drive : 0.0f, std::memory_order_relaxed);
   #else
    // Other editions always store 0 for drive and for oversampling, so their blocks take the
    // filter-only, base-rate path.
    juce::ignoreUnused (drive);
    driveAmount.store (0.0f, std::memory_order_relaxed);
   #endif
}

void MorphEQEngine::setOversamplingIndex (int index) noexcept
{
   #if VORQ_EDITION_PRO
    // Stored as given; the index is range-checked where it is used.
    oversamplingIndex.store (index, std::memory_order_relaxed);
   #else
    juce::ignoreUnused (index);
    oversamplingIndex.store (0, std::memory_order_relaxed);
   #endif
}

//==============================================================================
MorphEQEngine::BandWriter::BandWriter (MorphEQEngine& owner, WriterAccess access)
    : engine (owner), lock (owner.writerMutex, std::defer_lock)
{
    // Any other access tries the mutex once. If that fails, the writer holds no turn and every
    // call on it does nothing.
    if (access == WriterAccess::wait)
        lock.lock();
    else
        lock.try_lock();

    // A new turn starts with no bands and no carried jump. A writer that sets nothing therefore
    // publishes an empty band count.
    if (lock.owns_lock())
    {
        auto& slot = engine.updates.slotToWrite();
        slot.numBands = 0;
        slot.numJumpBands = 0;
    }
}

void MorphEQEngine::BandWriter::setNumBands (int count) noexcept
{
    jassert (ownsTurn());
    if (ownsTurn())
        engine.updates.slotToWrite().numBands = juce::jlimit (0, maxBands, count);
}

void MorphEQEngine::BandWriter::setBand (int index, const BandTarget& target) noexcept
{
    jassert (ownsTurn());
    // Out-of-range indices are dropped. Targets are sanitised here, so the audio thread never
    // receives a value a ramp cannot follow.
    if (ownsTurn() && index >= 0 && index < maxBands)
        engine.updates.slotToWrite().bands[(size_t) index] = target.sanitised();
}

void MorphEQEngine::BandWriter::publish (bool immediate) noexcept
{
    jassert (ownsTurn());
    if (! ownsTurn())
        return;

    auto& slot = engine.updates.slotToWrite();
    // Sequence numbers only grow, and only under the writer mutex, so comparing one with
    // appliedSequence tells whether a jump has landed.
    slot.sequence = engine.nextSequence++;
    slot.immediate = immediate;
    // Cleared first, so a carried jump appears only when the branch below sets it.
    slot.numJumpBands = 0;

    if (immediate)
    {
        engine.lastJump = slot.bands;
        engine.lastJumpCount = slot.numBands;
        // Example: jump 5 is published, then glide 6 is built while appliedSequence is still 4.
        // Since 5 > 4, glide 6 carries jump 5, and the block applies the jump and then the glide.
        engine.lastJumpSequence = slot.sequence;
    }
    else if (engine.lastJumpSequence > engine.appliedSequence.load (std::memory_order_acquire))
    {
        // The jump may still be waiting in the hand-over, about to be
        // replaced by this glide: carry it along.
        slot.jumpBands = engine.lastJump;
        slot.numJumpBands = engine.lastJumpCount;
    }

    // The filled slot is handed over and the writer receives a different slot, so the next turn
    // never overwrites what the audio thread may be reading.
    engine.updates.publish();
}

//==============================================================================
void MorphEQEngine::setBandImmediate (int bankIndex, int bandIndex, const EQPoint& point,
                                      SaturationType satTypeA, SaturationType satTypeB, float satMix) noexcept
{
    // The bank must be 0 or 1 and the band must be in [0, 24); anything else is ignored.
    if (bandIndex < 0 || bandIndex >= maxBands || bankIndex < 0 || bankIndex > 1)
        return;

    auto& bank = banks[(size_t) bankIndex];
    auto& band = bank.bands[(size_t) bandIndex];
    // Setting the current value and the target together stops the ramp, so the band plays the new
    // values from its next sample.
    band.freq.setCurrentAndTargetValue (point.freq);
    band.q.setCurrentAndTargetValue (point.q);
    band.gainDb.setCurrentAndTargetValue (point.gain);
    band.drive.setCurrentAndTargetValue (point.drive);
    band.satMix.setCurrentAndTargetValue (satMix);
    band.satTypeA = satTypeA;
    band.satTypeB = satTypeB;
    // The new coefficients are built at once; an unchanged (freq, q, gain) key makes this a no-op.
    rebuildCoefficients (bank, bandIndex);
}

void MorphEQEngine::copyActiveBankTo (int bankIndex) noexcept
{
    // The active bank itself and indices other than 0 and 1 are refused.
    if (bankIndex == activeBank || bankIndex < 0 || bankIndex > 1)
        return;

    auto& from = banks[(size_t) activeBank];
    auto& to = banks[(size_t) bankIndex];
    // Ramp states are copied, so ramps continue in the next bank from where they had got to.
    to.bands = from.bands;
    // The playing filters, with their memories and coefficients, move to the
    // bank that plays next: handing over stale memories would click.
    std::swap (to.filters, from.filters);
    // builtFrom travels with the filters because it describes the coefficients those filters hold.
    std::swap (to.builtFrom, from.builtFrom);
}

void MorphEQEngine::applyTargets (int bankIndex, const BandTarget* targets, int count, bool immediate) noexcept
{
    // Expects bankIndex 0 or 1. Bands at count and above keep whatever the copied bank held.
    auto& bank = banks[(size_t) bankIndex];
    for (int i = 0; i < count; ++i)
    {
        const auto& target = targets[i];
        if (immediate)
        {
            setBandImmediate (bankIndex, i, EQPoint { target.freq, target.q, target.gainDb, target.drive, target.satTypeA },
                              target.satTypeA, target.satTypeB, target.satMix);
            continue;
        }

        auto& band = bank.bands[(size_t) i];
        // Only the ramp targets change; a running ramp turns toward its new target from its
        // current value.
        band.freq.setTargetValue (target.freq);
        band.q.setTargetValue (target.q);
        band.gainDb.setTargetValue (target.gainDb);
        band.drive.setTargetValue (target.drive);
        band.satMix.setTargetValue (target.satMix);
        // Saturation types cannot ramp, so they switch at once.
        band.satTypeA = target.satTypeA;
        band.satTypeB = target.satTypeB;
        // Before the first preparation the ramps have no length and the
        // targets are already current.
        if (! band.isSmoothing())
            rebuildCoefficients (bank, i);
    }
}

void MorphEQEngine::applyPendingUpdate() noexcept
{
    const auto* update = updates.takeNewest();
    if (update == nullptr)
        return;

    // The update always goes to the bank that is not playing. The copy comes first so that the
    // jump and the glide start from the latest ramp positions.
    const int target = 1 - activeBank;
    copyActiveBankTo (target);
    // A carried jump lands first, so the glide that follows starts where the jump put the bands.
    if (update->numJumpBands > 0)
        applyTargets (target, update->jumpBands.data(), update->numJumpBands, true);
    applyTargets (target, update->bands.data(), update->numBands, update->immediate);
    // activeBank flips only after the bank is complete, so no block plays a half-applied update.
    activeBank = target;
    numBands.store (update->numBands, std::memory_order_relaxed);
    // Stored last with release, pairing with the writer's acquire load: once a writer sees this
    // sequence, it stops carrying that jump.
    appliedSequence.store (update->sequence, std::memory_order_release);
}

//==============================================================================
void MorphEQEngine::rebuildCoefficients (BandBank& bank, int band) noexcept
{
    const auto& state = bank.bands[(size_t) band];
    // The key is built from the current ramp values. While gain ramps from 0 to 6 dB the key
    // changes every sub-block and triggers a rebuild; a settled band matches its key and returns
    // early.
    const std::array<float, 3> values { state.freq.getCurrentValue(), state.q.getCurrentValue(), state.gainDb.getCurrentValue() };
    auto& builtFrom = bank.builtFrom[(size_t) band];
    // This is an exact float comparison; the NaN keys set by the constructor or by prepare never
    // match.
    if (values == builtFrom)
        return;

    bank.filters[(size_t) band].coefficients = makeBandCoefficients (sampleRate, values[0], values[1], values[2]);
    builtFrom = values;
}

void MorphEQEngine::advanceRamps (BandBank& bank, int count, int numSamples) noexcept
{
    // Only bands whose ramps moved are rebuilt; settled bands keep their coefficients.
    for (int b = 0; b < count; ++b)
        if (bank.bands[(size_t) b].advance (numSamples))
            rebuildCoefficients (bank, b);
}

void MorphEQEngine::runFilters (BandBank& bank, int band, juce::dsp::AudioBlock<float>& block) noexcept
{
    // At most two channels reach the filter; the unused pointer stays null and is not read.
    const auto channels = std::min (block.getNumChannels(), (size_t) StereoBiquad::maxChannels);
    float* pointers[StereoBiquad::maxChannels] {};
    for (size_t channel = 0; channel < channels; ++channel)
        pointers[channel] = block.getChannelPointer (channel);
    bank.filters[(size_t) band].process (pointers, channels, block.getNumSamples());
}

#if VORQ_EDITION_PRO
namespace
{
    void saturateBand (const BandState& band, float globalDrive, juce::dsp::AudioBlock<float>& block) noexcept
    {
        // The band drive scales the global drive; for example, 0.5 x 2.0 gives 1.0. Below 0.001,
        // or when the result is NaN, the stage is skipped.
        const float effectiveDrive = band.drive.getCurrentValue() * globalDrive;
        if (! (effectiveDrive >= 0.001f))
            return;
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
            applySaturationStage (block.getChannelPointer (channel), (int) block.getNumSamples(), effectiveDrive,
                                  band.satMix.getCurrentValue(), band.satTypeA, band.satTypeB);
    }
} // namespace
#endif

void MorphEQEngine::process (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank,
                             const BlockSettings& settings) noexcept
{
    // Clamped again here, because the settings carry the raw atomic count.
    playBands (block, anySmoothing, bank, juce::jlimit (0, maxBands, settings.numBands), true, settings.driveAmount);
}

void MorphEQEngine::playBands (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank, int count,
                               bool withSaturation, float blockDrive) noexcept
{
    const auto playBand = [&] (int b, juce::dsp::AudioBlock<float> part)
    {
       #if VORQ_EDITION_PRO
        if (withSaturation)
            saturateBand (bank.bands[(size_t) b], blockDrive, part);
       #else
        juce::ignoreUnused (withSaturation, blockDrive);
       #endif
        runFilters (bank, b, part);
    };

    // When nothing ramps, the rebuild is a no-op unless the key changed (for example after
    // prepare), and each band runs once over the whole block.
    if (! anySmoothing)
    {
        for (int b = 0; b < count; ++b)
        {
            rebuildCoefficients (bank, b);
            playBand (b, block);
        }
        return;
    }

    // Bands run in series and channels are independent, so running each band
    // over the whole sub-block equals the sample-by-sample order.
    const int numSamples = (int) block.getNumSamples();
    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        // With a subBlockSize of 8, a 100-sample block plays as twelve sub-blocks of 8 and a last
        // one of 4.
        const int length = std::min (subBlockSize, numSamples - start);
        // Ramps advance before the sub-block plays, so each sub-block plays the values its ramps
        // reach at its end.
        advanceRamps (bank, count, length);

        auto subBlock = block.getSubBlock ((size_t) start, (size_t) length);
        for (int b = 0; b < count; ++b)
            playBand (b, subBlock);
    }
}

void MorphEQEngine::processOversampled (juce::dsp::AudioBlock<float> block, bool anySmoothing, BandBank& bank,
                                        const BlockSettings& settings) noexcept
{
    const int index = settings.oversamplingIndex;
    // An index out of range, or an oversampler that has not been built, leaves the piece
    // untouched.
    if (index < 1 || index > (int) oversamplers.size() || oversamplers[(size_t) (index - 1)] == nullptr)
        return;

    auto& oversampler = *oversamplers[(size_t) (index - 1)];
    const int numSamples = (int) block.getNumSamples();
    const int count = juce::jlimit (0, maxBands, settings.numBands);

    auto raised = oversampler.processSamplesUp (block);
    const int factor = (int) oversampler.getOversamplingFactor();
    // Saturation at the raised rate runs only if the oversampler returned numSamples x factor
    // samples; for example, 512 samples at 4x need 2048.
    const bool hasRaised = raised.getNumSamples() >= (size_t) (numSamples * factor);

   #if VORQ_EDITION_PRO
    if (anySmoothing && hasRaised)
    {
        // The saturation stages follow the ramps on a copy; the filters below
        // advance the bank itself, so both step every 8 base-rate samples.
        std::copy_n (bank.bands.begin(), count, rampScratch.begin());
        for (int start = 0; start < numSamples; start += subBlockSize)
        {
            const int length = std::min (subBlockSize, numSamples - start);
            // start x factor maps base-rate positions to raised ones; for example, start 16 at 4x
            // is raised sample 64.
            auto raisedSub = raised.getSubBlock ((size_t) (start * factor), (size_t) (length * factor));
            for (int b = 0; b < count; ++b)
            {
                // Only drive and satMix shape the stage.
                auto& band = rampScratch[(size_t) b];
                // Stepped before saturating, as advanceRamps does, so each stage uses the values
                // at the end of its sub-block.
                band.drive.skip (length);
                band.satMix.skip (length);
                saturateBand (band, settings.driveAmount, raisedSub);
            }
        }
    }
    else if (hasRaised)
    {
        // Trimmed to exactly numSamples x factor in case the oversampler returned more.
        auto raisedAll = raised.getSubBlock (0, (size_t) (numSamples * factor));
        for (int b = 0; b < count; ++b)
            saturateBand (bank.bands[(size_t) b], settings.driveAmount, raisedAll);
    }
   #else
    juce::ignoreUnused (hasRaised, raised, factor);
   #endif

    // Down-sampling writes the result back into block, where the filters then run at the base
    // rate.
    oversampler.processSamplesDown (block);

    // The saturation stages ran at the raised rate above; only the filters remain.
    playBands (block, anySmoothing, bank, count, false, settings.driveAmount);
}

//==============================================================================
void MorphEQEngine::processBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    // Done first, so the whole block plays the newest published settings.
    applyPendingUpdate();

    BlockSettings settings;
    settings.numBands = numBands.load (std::memory_order_relaxed);
   #if VORQ_EDITION_PRO
    settings.driveAmount = driveAmount.load (std::memory_order_relaxed);
    settings.oversamplingIndex = oversamplingIndex.load (std::memory_order_relaxed);
   #endif

    // Only the prepared channels are processed; any channels beyond numChannels are left as they
    // came.
    const auto channels = std::min (block.getNumChannels(), (size_t) std::max (numChannels, 0));
    if (channels == 0 || block.getNumSamples() == 0)
        return;

    auto& bank = banks[(size_t) activeBank];
    auto played = block.getSubsetChannelBlock (0, channels);

    if (settings.oversamplingIndex == 0)
    {
        // With no oversampling and no bands, the block passes through unchanged and the function
        // returns before the output check.
        if (settings.numBands <= 0)
            return;

        bool anySmoothing = false;
        // Checked once per block; ramps that finish mid-block keep the sub-block path until the
        // block ends.
        for (int b = 0; b < settings.numBands; ++b)
            anySmoothing = anySmoothing || bank.bands[(size_t) b].isSmoothing();
        process (played, anySmoothing, bank, settings);
    }
    else
    {
        // The oversampler runs even without bands, so the delay matches the
        // latency reported to the host. It is sized for maxBlockSize samples;
        // longer blocks go through in pieces.
        const auto chunk = (size_t) std::max (maxBlockSize, 1);
        // For example, with maxBlockSize 512, a 1200-sample block goes through as pieces of 512,
        // 512 and 176.
        for (size_t start = 0; start < played.getNumSamples(); start += chunk)
        {
            auto piece = played.getSubBlock (start, std::min (chunk, played.getNumSamples() - start));
            bool anySmoothing = false;
            // Checked again for each piece, since ramps may have finished during the previous one.
            for (int b = 0; b < settings.numBands; ++b)
                anySmoothing = anySmoothing || bank.bands[(size_t) b].isSmoothing();
            processOversampled (piece, anySmoothing, bank, settings);
        }
    }

    // Runs after both the base-rate path and the oversampled path.
    recoverFromNonFiniteOutput (played, bank);
}

void MorphEQEngine::recoverFromNonFiniteOutput (juce::dsp::AudioBlock<float>& block, BandBank& bank) noexcept
{
    bool poisoned = false;
    // The short-circuit stops scanning at the first channel that holds a non-finite sample.
    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        poisoned = poisoned || holdsNonFinite (block.getChannelPointer (channel), block.getNumSamples());

    if (! poisoned)
        return;

    // A NaN or infinity (from the input, or from gains stacked past the float
    // range) would otherwise stay in the filter memories for good: silence
    // this block and start the next one from clean memories.
    block.clear();
    for (auto& filter : bank.filters)
        filter.reset();
    // The oversamplers' own filter memories are cleared too, because the non-finite samples passed
    // through them.
    for (auto& oversampler : oversamplers)
        if (oversampler != nullptr)
            oversampler->reset();
}

} // namespace Vorq
