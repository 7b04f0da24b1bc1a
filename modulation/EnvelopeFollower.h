#pragma once

#include "modulation/EnvelopeFollowerInfo.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace Vorq
{

// The running follower: clamped settings, detection filter, RMS window and envelope; output 0 to 1.
// Runs on the audio thread once per block. Everything it needs is built in prepare(), so process()
// never allocates: the filter's coefficient set is rewritten in place, and blocks longer than the
// scratch buffer are mixed and detected in pieces (the result is the same, every stage runs sample
// by sample). Move-only: each follower owns its own coefficient set.
class EnvelopeFollower
{
public:
    struct Settings
    {
        float attackMs = 10.0f;
        float releaseMs = 100.0f;
        float sensitivity = 1.0f;
        bool enabled = true;
        int detectionMode = static_cast<int> (EnvelopeDetectionMode::peak);
        int audioSource = static_cast<int> (EnvelopeAudioSource::mainInput);
        bool filterEnabled = false;
        int filterType = static_cast<int> (EnvelopeFilterType::highPass);
        float filterFrequency = 100.0f;
    };

    static constexpr float minimumAttackMs = 0.1f, maximumAttackMs = 500.0f;
    static constexpr float minimumReleaseMs = 1.0f, maximumReleaseMs = 2000.0f;
    static constexpr float maximumSensitivity = 2.0f;
    static constexpr float minimumCutoff = 20.0f, maximumCutoff = 20000.0f;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    // Ready to run at the default rate and block size until the host prepares it.
    EnvelopeFollower();

    EnvelopeFollower (EnvelopeFollower&&) noexcept = default;
    EnvelopeFollower& operator= (EnvelopeFollower&&) noexcept = default;

    // Rebuilds everything for this rate and block size: envelope, output, RMS window and filter
    // state return to 0, and the cut-off jumps to its setting.
    void prepare (double newSampleRate, int maximumBlockSize);

    // Takes the info part's settings, clamped, recomputes the attack and release coefficients and
    // lets the cut-off glide to its new value over 50 ms. Envelope, window and filter state stay.
    void setSettings (const EnvelopeFollowerInfo& info) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    // One audio block: main input, or the side-chain when chosen and present.
    void process (const float* const* channels, int numChannels, int numSamples,
                  const float* const* sideChainChannels, int numSideChainChannels) noexcept;

    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    float getEnvelope() const noexcept { return envelope; }
    float getAttackCoefficient() const noexcept { return attackCoeff; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }
    int getRmsWindowLength() const noexcept { return rmsWindowLength; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getCurrentCutoff() const noexcept { return cutoffSmoother.getCurrentValue(); }

    // The cut-off the filter uses for a wanted one at this rate: at least 20 Hz, below Nyquist.
    static float usableCutoff (float wantedCutoff, double sampleRate) noexcept;

private:
    // Copyable holder, so the follower itself can move inside the manager's list.
    struct AtomicValue
    {
        std::atomic<float> v { 0.0f };

        AtomicValue() = default;
        AtomicValue (AtomicValue&& other) noexcept : v (other.v.load()) {}
        AtomicValue& operator= (AtomicValue&& other) noexcept { v.store (other.v.load()); return *this; }

        float load (std::memory_order order) const noexcept { return v.load (order); }
        void store (float x) noexcept { v.store (x, std::memory_order_relaxed); }
    };

    void updateCoefficients() noexcept;
    void updateFilter (float wantedCutoff) noexcept;
    void decay() noexcept;
    float detectLevel (const float* const* source, int numSource, int numUsable, int numSamples) noexcept;

    Settings settings;
    double sampleRate = defaultSampleRate;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;
    std::vector<float> rmsWindow;
    int rmsWindowLength = 441;
    int rmsWriteIndex = 0;
    float rmsSum = 0.0f;
    juce::dsp::IIR::Filter<float> filter;
    juce::dsp::IIR::Coefficients<float>::Ptr filterCoefficients;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 100.0f };
    std::vector<float> monoBuffer;
    AtomicValue value;
};

} // namespace Vorq
