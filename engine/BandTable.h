#pragma once

// The band table: the settings the band engine plays, and how they get there.
//
// Who touches what
// - The audio thread owns everything that plays: both banks, their ramps and
//   filters, activeBank and numBands. Nobody else reads or writes them while
//   audio runs (prepare() runs while it does not, by the host's contract).
// - Writers (the interpolated-state update on any thread: parameter threads,
//   the host's threads, the message thread, and the audio thread's own 30 Hz
//   modulation refresh) never touch a bank. They take the engine's writer
//   mutex, fill a complete BandUpdate (band count, every band's targets, jump
//   or glide) and publish it through a LatestUpdateExchange: three
//   preallocated slots and one atomic index, so publishing is one exchange
//   and never waits.
// - At the start of every block the audio thread takes the newest published
//   update, if any, copies the active bank into the other one (ramps in
//   progress continue from where they got to; the playing filters move along
//   with their memories, so nothing clicks), applies the update there as a
//   jump or as new ramp targets, and flips activeBank. The whole block then
//   plays that one bank. The audio thread never takes the writer mutex to
//   wait: its own refresh only tries it and skips the tick when another
//   writer is busy.
// - Updates that arrive between two blocks collapse into the newest, which is
//   exact for glides (no samples pass between them). A jump must not be lost
//   behind a later glide: until the audio thread reports the jump's sequence
//   number as applied, writers carry it along, so the later update becomes
//   "jump there, then glide on".
// - driveAmount and oversamplingIndex are single atomics, written at once by
//   their writers and read once per block.
// - Values that cannot ramp (NaN, infinities, frequencies at or below 0) are
//   made safe when an update is built; the band coefficient rule clamps the
//   rest when coefficients are made.

#include "engine/Biquad.h"
#include "presets/Preset.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Vorq
{

inline constexpr int maxBands = 24;

// One band's settings in a bank; every value ramps (50 ms once prepared).
struct BandState
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> freq { 1000.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> q { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainDb { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drive { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> satMix { 0.0f };
    SaturationType satTypeA = SaturationType::none;
    SaturationType satTypeB = SaturationType::none;

    bool isSmoothing() const noexcept;
    // Advances all five ramps by numSamples; returns whether any was running.
    bool advance (int numSamples) noexcept;
    void setRampLength (int numSteps) noexcept;
};

// A band's peak filter: one coefficient set for both channels, each channel with
// its own double-precision memories; rewritten in place, never reallocated.
using BandFilter = StereoBiquad;

struct BandBank
{
    BandBank();

    std::array<BandState, maxBands> bands;
    std::array<BandFilter, maxBands> filters;
    // The (freq, q, gain) each band's coefficients were last built from, so
    // an unchanged band is not rebuilt on every block.
    std::array<std::array<float, 3>, maxBands> builtFrom {};
};

// The band coefficient rule: frequency within [20 Hz, 0.49 x sample rate],
// Q at least 0.1, gain from the 0.1 dB table, coefficients worked out in double
// precision. NaN frequency or Q play as the low end of their range instead of
// poisoning the filter.
BiquadCoefficients makeBandCoefficients (double sampleRate, float freq, float q, float gainDb) noexcept;
float clampBandFrequency (double sampleRate, float freq) noexcept;
float clampBandQ (float q) noexcept;

// What a writer hands to the audio thread for one band.
struct BandTarget
{
    float freq = 1000.0f;
    float q = 1.0f;
    float gainDb = 0.0f;
    float drive = 0.0f;
    float satMix = 0.0f;
    SaturationType satTypeA = SaturationType::none;
    SaturationType satTypeB = SaturationType::none;

    // Replaces what a ramp cannot follow: non-finite values take the band
    // defaults, frequencies are kept in [20 Hz, 1 MHz] (a multiplicative
    // ramp cannot leave or reach 0), satMix in [0, 1].
    BandTarget sanitised() const noexcept;
};

// A complete description of the next band settings.
struct BandUpdate
{
    std::uint64_t sequence = 0;
    int numBands = 0;
    bool immediate = false;
    std::array<BandTarget, maxBands> bands {};
    // A jump that the audio thread had not applied yet when this glide was
    // built: applied first, so the glide starts where the jump landed.
    int numJumpBands = 0;
    std::array<BandTarget, maxBands> jumpBands {};
};

// Single-producer, single-consumer hand-over of the newest value. The
// producer owns one slot, the consumer another, and the third sits in
// `middle` together with a "fresh" bit; ownership moves with acq_rel
// exchanges, so a slot is never read while it is written.
template <typename T>
class LatestUpdateExchange
{
public:
    T& slotToWrite() noexcept { return slots[(size_t) writeIndex]; }

    void publish() noexcept
    {
        writeIndex = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Null when nothing new was published since the last take.
    const T* takeNewest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) == 0)
            return nullptr;
        readIndex = middle.exchange (readIndex, std::memory_order_acq_rel) & indexMask;
        return &slots[(size_t) readIndex];
    }

private:
    static constexpr int freshBit = 4, indexMask = 3;
    std::array<T, 3> slots {};
    int writeIndex = 0;
    std::atomic<int> middle { 1 };
    int readIndex = 2;
};

} // namespace Vorq
