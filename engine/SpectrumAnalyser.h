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
// A frame whose samples have not changed has the same magnitudes, so each frame
// keeps its per-band magnitude sums and only the frames that new samples touched
// are transformed again (a small block touches one frame, sometimes two).
// pushSamples and computeBandLevels run on the audio thread and neither
// allocates; setSampleRate runs while no block is processed.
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
    void pushSamples (int numSamples, const float* samples) noexcept;

    // Writes min (numOut, numBands) levels; any further elements are set to 0.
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

    std::array<std::array<float, numBands>, numFrames> frameBandSums {};
    uint32_t staleFrames = 0;             // bit f: frame f changed since its last analysis
};

} // namespace Vorq
