#pragma once

#include "engine/Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace Vorq
{

// One stage of a cut cascade: one coefficient set for the (at most two) output
// channels, double precision so low cut-offs at high rates stay where they are set.
using CutFilterStage = StereoBiquad;
// The four stages of a cascade, with what their coefficients were last built
// from: a cut-off standing still costs no rebuild per block.
struct CutFilterStages : std::array<CutFilterStage, 4>
{
    void forgetCoefficients() noexcept { builtRate = 0.0; }

    float builtFrequency = 0.0f;
    int builtSlope = -1;
    double builtRate = 0.0;
};
using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
using CutoffRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

enum class CutFilterKind { highpass, lowpass };

// Linear gain of a dB value; -100 dB or lower is silence.
inline float gainFromDecibels (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

// The dry path lags by the integer part of the latency, at most 512 samples.
inline int dryPathDelayFor (float latency) noexcept { return (int) juce::jlimit (0.0f, 512.0f, latency); }

// Slope index 0 is one first-order stage; 1 to 3 use 1, 2 or 4 biquads (Q 0.707).
int cutFilterStagesInUse (int slopeIndex) noexcept;

// Advances the cut-off ramp by the block and writes the block's coefficients into
// the stages in use, in place. Clamped to [20 Hz, 0.49 x sample rate].
void updateCutFilterCoefficients (CutFilterStages& stages, CutFilterKind kind, int slopeIndex,
                                  CutoffRamp& cutoff, int numSamples, double sampleRate) noexcept;

void runCutFilterStages (CutFilterStages& stages, int slopeIndex, juce::dsp::AudioBlock<float>& block) noexcept;

// Bends samples above the threshold towards full scale; returns the block's peak before limiting.
struct SoftLimiter
{
    static constexpr float threshold = 0.966f;
    static float knee() noexcept { return 1.0f - threshold; }
    static float limitSample (float x) noexcept;
    static float process (juce::dsp::AudioBlock<float>& block) noexcept;
};

// Multiplies every channel by the ramp's next value per sample position: one step
// per position, the same sequence for every channel.
void applyGainRamp (juce::AudioBuffer<float>& buffer, LinearRamp& ramp, int numSamples) noexcept;

// Dry-path copies for Delta and Mix, made at preparation: the audio thread
// never allocates them. A block longer than prepared must come in pieces; the
// part of it past what was prepared (samples or channels) is left alone
// rather than written past the buffers.
class DryPath
{
public:
    void prepare (int numChannels, int maxBlockSize);
    int getMaxBlockSize() const noexcept { return dry.getNumSamples(); }

    // Copies the block as it arrived.
    void capture (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Level-matched difference of processed and delayed dry signal.
    void applyDelta (juce::AudioBuffer<float>& buffer, int numSamples,
                     juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>& delay) noexcept;

    // (1 - m) x delayed dry + m x wet, m from the mix ramp per sample position.
    void applyMix (juce::AudioBuffer<float>& buffer, int numSamples,
                   juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>& delay,
                   LinearRamp& mixRamp) noexcept;

private:
    int channelsOf (const juce::AudioBuffer<float>& buffer) const noexcept;
    int samplesOf (int numSamples) const noexcept;

    juce::AudioBuffer<float> dry, delayed;
    juce::HeapBlock<float> mixValues;
};

} // namespace Vorq
