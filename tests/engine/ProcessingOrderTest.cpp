/*
 * Checks, in the Pro edition only, that the engine applies each band's saturation and filter in
 * the order the reference below lays out, at the base rate and at two oversampling settings. A
 * local copy of the saturation formula, the band filters and JUCE's oversampler rebuild the
 * expected output from the same input. The engine's rendered buffer must then match it within 2e-5
 * on every sample of both channels.
 */
#include "EngineTestSupport.h"

#if VORQ_EDITION_PRO
 #include "engine/Saturation.h"
#endif

#include <gtest/gtest.h>

namespace
{

using namespace Vorq;
using namespace Vorq::EngineTest;

#if VORQ_EDITION_PRO

// The saturation stage of one band on one sample, as the band engine defines it.
float saturationStage (const BandTarget& band, float globalDrive, float x)
{
    const float d = band.drive * globalDrive;
    // Global drive scales the band's drive, and below 0.001 the stage passes the sample unchanged.
    if (d < 0.001f)
        return x;
    // The sample is pushed by g = 1 + 5d into both curves, blended by satMix and brought back by
    // (1 + d) / g. For d = 0.8, g is 5 and the make-up factor is 1.8 / 5 = 0.36.
    const float g = 1.0f + 5.0f * d;
    const float u = g * x;
    return (saturate (u, band.satTypeA) * (1.0f - band.satMix) + saturate (u, band.satTypeB) * band.satMix) / g * (1.0f + d);
}

// Returns a peak band with both saturation curves and their blend weight set.
BandTarget saturatedPeak (float freq, float q, float gainDb, float drive, SaturationType a, SaturationType b, float mix)
{
    auto band = peak (freq, q, gainDb, drive);
    band.satTypeA = a;
    band.satTypeB = b;
    band.satMix = mix;
    return band;
}

// The engine against a reference written from the processing order: at the base
// rate each band saturates then filters, band after band; oversampled, every
// saturation stage runs at the raised rate first and every filter afterwards at
// the base rate. Filtering before saturating, or interleaving them when
// oversampled, moves the output far beyond rounding.
TEST (ProcessingOrder, EngineMatchesTheReferenceOrderAtBothRates)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, length = 8192;
    constexpr float globalDrive = 1.0f;
    const std::vector<BandTarget> bands {
        saturatedPeak (1000.0f, 2.0f, 12.0f, 0.8f, SaturationType::tanh, SaturationType::hardclip, 0.3f),
        saturatedPeak (300.0f, 1.0f, -9.0f, 1.2f, SaturationType::softclip, SaturationType::tube, 0.6f),
        saturatedPeak (5000.0f, 4.0f, 9.0f, 0.5f, SaturationType::tube, SaturationType::tanh, 0.0f),
    };

    // Channel 1 mixes in a second, non-harmonic sine, so the two channels carry different signals.
    auto input = sine (2, length, 440.0, rate, 0.6f);
    for (int i = 0; i < length; ++i)
        input.setSample (1, i, 0.5f * input.getSample (1, i) + 0.2f * (float) std::sin (0.31 * i));

    // The value is passed as JUCE's oversampling factor, a power of two: 0 plays at the base rate,
    // 1 doubles the rate and 3 raises it eightfold.
    for (const int oversampling : { 0, 1, 3 })
    {
        auto engine = makePreparedEngine (rate, 2, blockSize, oversampling);
        engine->setDriveAmount (globalDrive);
        publishBands (*engine, bands, true);
        auto played = input;
        render (*engine, played, blockSize);

        auto reference = input;
        // There is one stereo biquad per band, designed at the base rate, with separate state per
        // channel. That is why running all of channel 0 before channel 1 gives the same result as
        // interleaved playback.
        std::vector<StereoBiquad> filters (bands.size());
        for (size_t b = 0; b < bands.size(); ++b)
            filters[b].coefficients = makeBandCoefficients (rate, bands[b].freq, bands[b].q, bands[b].gainDb);

        if (oversampling == 0)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    float x = reference.getSample (ch, i);
                    for (size_t b = 0; b < bands.size(); ++b)
                        x = filters[b].processSample ((size_t) ch, saturationStage (bands[b], globalDrive, x));
                    reference.setSample (ch, i, x);
                }
        }
        else
        {
            // Sets up two channels with half-band equiripple filters; the last two flags ask for
            // maximum quality and no integer-latency rounding.
            juce::dsp::Oversampling<float> oversampler (2, (size_t) oversampling,
                                                        juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
            oversampler.initProcessing (blockSize);
            // 8192 is 16 blocks of 512, so every sub-block is full length.
            for (int start = 0; start < length; start += blockSize)
            {
                // The sub-block is a view into reference, so processSamplesDown writes its result
                // straight back into reference.
                auto block = juce::dsp::AudioBlock<float> (reference).getSubBlock ((size_t) start, (size_t) blockSize);
                auto raised = oversampler.processSamplesUp (block);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < raised.getNumSamples(); ++i)
                    {
                        float x = raised.getSample ((int) ch, (int) i);
                        // At the raised rate every band saturates in turn before any filter runs.
                        for (const auto& band : bands)
                            x = saturationStage (band, globalDrive, x);
                        raised.setSample ((int) ch, (int) i, x);
                    }
                oversampler.processSamplesDown (block);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < block.getNumSamples(); ++i)
                    {
                        float x = block.getSample ((int) ch, (int) i);
                        // Every filter then runs at the base rate on the downsampled sample.
                        for (auto& filter : filters)
                            x = filter.processSample (ch, x);
                        block.setSample ((int) ch, (int) i, x);
                    }
            }
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (played.getSample (ch, i), reference.getSample (ch, i), 2e-5f)
                    << "oversampling choice " << oversampling << ", channel " << ch << ", sample " << i;
    }
}

#endif

} // namespace
