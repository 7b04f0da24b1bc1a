#pragma once

#include "engine/FrameTransform.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Vorq
{

// Spectrum of the most recent samples of one channel as 64 levels in dB over
// log-spaced bands from 20 Hz to 20 kHz: four 2048-sample frames at fixed ring
// positions, magnitudes averaged, summed per band, tilted 4.5 dB per octave
// around 1 kHz and clamped to [-90, 0].
//
// The audio thread only appends samples to its ring and, when it holds the
// spectrum lock, publishes the samples appended since its last publication into
// a second ring. Readers compute the levels from that published ring under the
// same lock, only when they read: the levels are those of the ring as it stood at
// the last publication. A frame whose samples have not changed has the same
// magnitudes, so each frame keeps its per-band magnitude sums and only the frames
// that published samples touched are transformed again. Nothing here allocates
// after construction; setSampleRate runs while no block is processed, under the
// lock readers take.
class SpectrumAnalyser
{
public:
    static constexpr int numBands = 64;
    static constexpr int fftSize = FrameTransform::size;
    static constexpr int numBins = FrameTransform::numBins;
    static constexpr int hopSize = 1024;
    static constexpr int numFrames = 4;
    static constexpr int ringSize = fftSize + (numFrames - 1) * hopSize;
    static constexpr float floorDb = -90.0f;
    static constexpr float ceilingDb = 0.0f;

    SpectrumAnalyser();

    void setSampleRate (double newSampleRate);

    // Audio thread.
    void pushSamples (int numSamples, const float* samples) noexcept;
    // Audio thread, holding the lock readers take: at most ringSize copies.
    void publish() noexcept;

    // Reader, holding that lock: the levels of the published ring. Writes
    // min (numOut, numBands) levels; any further elements are set to 0.
    void computePublishedLevels (int numOut, float* out) noexcept;

    // publish() then computePublishedLevels(): the levels of everything pushed so far.
    void computeBandLevels (int numOut, float* out) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getBandFrequency (int band) const noexcept { return bandFreq[(size_t) band]; }
    int getBandBin (int band) const noexcept { return bandBin[(size_t) band]; }
    int64_t getTotalWritten() const noexcept { return totalWritten; }
    const float* getRing() const noexcept { return fifo.getReadPointer (0); }

private:
    void markFramesTouched (int ringStart, int count) noexcept;
    void analyseFrame (int frame) noexcept;

    double sampleRate = 44100.0;
    std::array<float, numBands> bandFreq {};
    std::array<int, numBands> bandBin {};
    std::array<float, numBands> bandTilt {};    // 4.5 dB per octave around 1 kHz, from bandFreq
    FrameTransform transform;
    std::vector<float> magnitudes;        // numBins, scratch for one frame
    juce::AudioBuffer<float> fifo;        // ringSize samples, zero-filled at construction
    int64_t totalWritten = 0;
    int unpublished = 0;                  // samples pushed since the last publication, at most ringSize
    juce::AudioBuffer<float> published;   // the ring as of the last publication

    std::array<std::array<float, numBands>, numFrames> frameBandSums {};
    uint32_t staleFrames = 0;             // bit f: frame f changed since its last analysis
};

} // namespace Vorq
