#include "engine/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorq
{

namespace
{
    // Four running sums, so that the additions do not wait on each other.
    float sumOf (const float* values, int count) noexcept
    {
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            a0 += values[i];
            a1 += values[i + 1];
            a2 += values[i + 2];
            a3 += values[i + 3];
        }
        for (; i < count; ++i)
            a0 += values[i];
        return (a0 + a1) + (a2 + a3);
    }
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
    : magnitudes ((size_t) numBins), fifo (1, ringSize), published (1, ringSize)
{
    published.clear();
    // Zero-filled ring: before the first ringSize samples the analysis reads
    // silence (-90 everywhere), never undefined memory. All-zero frames have
    // all-zero band sums, which is what frameBandSums starts with.
    fifo.clear();

    // Until setSampleRate every centre is 0 Hz, whose tilt is 4.5 log2 (0) = -inf:
    // all bands read the floor.
    bandTilt.fill (-std::numeric_limits<float>::infinity());
}

void SpectrumAnalyser::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;

    const float lo = std::log10 (20.0f);
    const float hi = std::log10 (20000.0f);
    const float rate = (float) newSampleRate;

    for (int i = 0; i < numBands; ++i)
    {
        const float freq = std::pow (10.0f, lo + (float) i / 63.0f * (hi - lo));
        const float bin = freq * (float) fftSize / rate;

        bandFreq[(size_t) i] = freq;
        bandTilt[(size_t) i] = 4.5f * std::log2 (freq / 1000.0f);
        // Checked before the cast so that a bad rate cannot make it undefined.
        bandBin[(size_t) i] = bin >= (float) (numBins - 1) ? numBins - 1
                            : bin >= 0.0f                  ? (int) bin
                                                           : 0;
    }

    // The per-band sums follow the band table.
    staleFrames = (1u << numFrames) - 1;
}

void SpectrumAnalyser::pushSamples (int numSamples, const float* samples) noexcept
{
    if (numSamples <= 0 || samples == nullptr)
        return;

    const int count = std::min (numSamples, ringSize);
    const float* source = samples + (numSamples - count);
    float* ring = fifo.getWritePointer (0);

    const int start = (int) (totalWritten % ringSize);
    const int firstRun = std::min (count, ringSize - start);

    std::copy (source, source + firstRun, ring + start);
    if (count > firstRun)   // small blocks rarely wrap: skip the empty copy's call
        std::copy (source + firstRun, source + count, ring);

    totalWritten += count;
    unpublished = std::min (unpublished + count, ringSize);
}

void SpectrumAnalyser::publish() noexcept
{
    if (unpublished == 0)
        return;

    const int end = (int) (totalWritten % ringSize);
    const int start = (end - unpublished + ringSize) % ringSize;
    const int firstRun = std::min (unpublished, ringSize - start);
    const float* live = fifo.getReadPointer (0);
    float* copy = published.getWritePointer (0);

    std::copy (live + start, live + start + firstRun, copy + start);
    if (unpublished > firstRun)
        std::copy (live, live + (unpublished - firstRun), copy);

    markFramesTouched (start, firstRun);
    markFramesTouched (0, unpublished - firstRun);
    unpublished = 0;
}

void SpectrumAnalyser::markFramesTouched (int ringStart, int count) noexcept
{
    if (count <= 0)
        return;

    // Frame f covers hops f and f + 1 of the ring.
    const int firstHop = ringStart / hopSize;
    const int lastHop = (ringStart + count - 1) / hopSize;

    for (int hop = firstHop; hop <= lastHop; ++hop)
    {
        if (hop < numFrames)
            staleFrames |= 1u << hop;
        if (hop > 0)
            staleFrames |= 1u << (hop - 1);
    }
}

void SpectrumAnalyser::analyseFrame (int frame) noexcept
{
    transform.computeMagnitudes (published.getReadPointer (0, frame * hopSize), magnitudes.data());

    auto& sums = frameBandSums[(size_t) frame];

    for (int j = 0; j < numBands; ++j)
    {
        const int start = bandBin[(size_t) j];
        const int end = j < numBands - 1 ? bandBin[(size_t) j + 1] : numBins;

        sums[(size_t) j] = sumOf (magnitudes.data() + start, end - start);
    }
}

void SpectrumAnalyser::computeBandLevels (int numOut, float* out) noexcept
{
    publish();
    computePublishedLevels (numOut, out);
}

void SpectrumAnalyser::computePublishedLevels (int numOut, float* out) noexcept
{
    if (numOut <= 0 || out == nullptr)
        return;

    std::fill (out, out + numOut, 0.0f);

    for (int frame = 0; frame < numFrames; ++frame)
        if ((staleFrames & (1u << frame)) != 0)
            analyseFrame (frame);

    staleFrames = 0;

    const int numLevels = std::min (numOut, numBands);

    for (int j = 0; j < numLevels; ++j)
    {
        const int start = bandBin[(size_t) j];
        const int end = j < numBands - 1 ? bandBin[(size_t) j + 1] : numBins;

        if (start >= end)
        {
            out[j] = floorDb;
            continue;
        }

        float total = 0.0f;
        for (const auto& sums : frameBandSums)
            total += sums[(size_t) j];

        const auto count = (float) (end - start);
        const float level = 20.0f * std::log10 (std::max (1.0e-10f, total * (1.0f / 8192.0f) / count * 2.0f))
                          + bandTilt[(size_t) j];

        // A NaN total (non-finite input) loses to the floor in std::max above.
        out[j] = level < floorDb ? floorDb : std::min (level, ceilingDb);
    }
}

} // namespace Vorq
