/*
 * Measures what the band engine costs per block in three setups, and what one full
 * interpolated-state update costs through the processor. Each engine benchmark prepares a
 * MorphEQEngine and publishes band targets in a fixed order: beginBandUpdate, setNumBands, setBand
 * for each band, then publish. The timed loop then runs processBlock on a fresh copy of the same
 * stereo noise, so every block sees identical input. With ramps on, a non-immediate publication
 * every fourth block keeps the bands gliding. addRealTimeCounters turns the time per iteration
 * into nanoseconds per frame and a share of one core at 48 kHz.
 */
#include "core/VorqAudioProcessorWrapper.h"
#include "engine/MorphEQEngine.h"
#include "engine/MorphInterpolator.h"

#include "benchmarks/BenchmarkSupport.h"

// Cost of the band engine per 512-sample stereo block at 48 kHz.

namespace
{

using namespace Vorq;

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// Centre frequencies spread geometrically from 60 Hz up to 60 * 250 = 15 kHz. For 4 bands, index /
// 3 places them at about 60, 378, 2381 and 15000 Hz. The std::max keeps a single band from
// dividing by zero; that band sits at 60 Hz.
BandTarget benchBand (int index, int numBands, float gainDb, float drive)
{
    BandTarget band;
    band.freq = 60.0f * std::pow (250.0f, (float) index / (float) std::max (numBands - 1, 1));
    band.q = 1.2f;
    band.gainDb = gainDb;
    band.drive = drive;
    band.satMix = 0.3f;  // between two states: both curves run
    band.satTypeA = SaturationType::tanh;
    band.satTypeB = SaturationType::tube;
    return band;
}

// Band gains alternate in sign. With gainDb 6, bands 0, 1, 2, 3 get +6, -6, +6, -6 dB, so every
// band actually filters.
void publish (MorphEQEngine& engine, int numBands, float gainDb, float drive, bool immediate)
{
    auto writer = engine.beginBandUpdate();
    writer.setNumBands (numBands);
    for (int i = 0; i < numBands; ++i)
        writer.setBand (i, benchBand (i, numBands, (i % 2 == 0 ? gainDb : -gainDb), drive));
    writer.publish (immediate);
}

// Arguments: bands, ramps pending (0/1), oversampling index, saturation on (0/1).
void BM_MorphEQEngineBlock (benchmark::State& state)
{
    const int numBands = (int) state.range (0);
    const bool ramps = state.range (1) != 0;
    const int oversampling = (int) state.range (2);
    const bool saturation = state.range (3) != 0;

    MorphEQEngine engine;
    engine.setOversamplingIndex (oversampling);
    // The sat argument only switches the global drive amount between 0.1 and 0. The per-band drive
    // of 0.5 set below is the same in both cases.
    engine.setDriveAmount (saturation ? 0.1f : 0.0f);
    engine.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    const float drive = 0.5f;
    // This first publication is immediate, so the timed blocks start from bands already at their
    // targets.
    publish (engine, numBands, 6.0f, drive, true);

    const auto input = VorqBench::stereoNoise (blockSize, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);

    int iteration = 0;
    const juce::ScopedNoDenormals noDenormals;   // as the processor sets it around the engine
    // With ramps, blocks 0, 8, 16… publish -6 dB and blocks 4, 12… publish +6 dB. The first glide
    // therefore flips every band's gain. Four blocks are 2048 samples, fewer than the 2400 a ramp
    // takes, so each glide is replaced before it ends.
    for (auto _ : state)
    {
        // A new glide every 4 blocks keeps the 2400-sample ramps running.
        if (ramps && iteration % 4 == 0)
            publish (engine, numBands, (iteration / 4) % 2 == 0 ? -6.0f : 6.0f, drive, false);
        ++iteration;

        // processBlock works in place, so the buffer is refilled from the untouched input each
        // iteration. Otherwise the same audio would be filtered again and again.
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.processBlock (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    VorqBench::addRealTimeCounters (state, blockSize);
}

// The loops give 2 × 2 × 3 × 2 = 24 cases. The two extra zero-band cases time oversampling at
// index 1 and 4 with no band work.
void engineArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "bands", "ramps", "os", "sat" });
    for (const int bands : { 4, 24 })
        for (const int ramps : { 0, 1 })
            for (const int os : { 0, 1, 4 })
                for (const int sat : { 1, 0 })
                    b->Args ({ bands, ramps, os, sat });
    // The oversampler alone, for reference.
    b->Args ({ 0, 0, 1, 0 });
    b->Args ({ 0, 0, 4, 0 });
}

BENCHMARK (BM_MorphEQEngineBlock)->Apply (engineArguments);

// "Basic 4-Band Morph", the preset a fresh instance plays, as its document has it.
Preset defaultFactoryPreset()
{
    using S = SaturationType;
    // Five states of four points each; numPoints matches the number of points per state.
    Preset preset;
    preset.numPoints = 4;
    preset.states.add (PresetState { EQPoint { 100, 1.0f, 0, 0, S::none }, EQPoint { 500, 1.2f, 4, 0.5f, S::tanh }, EQPoint { 2000, 0.8f, -5, 0, S::none }, EQPoint { 8000, 1.1f, 2, 0.3f, S::softclip } });
    preset.states.add (PresetState { EQPoint { 120, 1.1f, 3, 0.8f, S::tanh }, EQPoint { 600, 1.0f, 6, 1.0f, S::tube }, EQPoint { 2200, 0.9f, -4, 0, S::none }, EQPoint { 9000, 1.2f, 4, 0.5f, S::softclip } });
    preset.states.add (PresetState { EQPoint { 80, 0.9f, 6, 1.2f, S::tube }, EQPoint { 450, 1.3f, -2, 0, S::none }, EQPoint { 1800, 1.0f, 3, 0.4f, S::tanh }, EQPoint { 7500, 0.8f, -6, 0, S::none } });
    preset.states.add (PresetState { EQPoint { 140, 1.2f, -4, 0, S::none }, EQPoint { 700, 0.7f, -6, 0, S::none }, EQPoint { 2500, 1.1f, 5, 0.7f, S::hardclip }, EQPoint { 10000, 1.0f, 6, 0.6f, S::tanh } });
    preset.states.add (PresetState { EQPoint { 90, 0.8f, -6, 0, S::none }, EQPoint { 550, 1.4f, 0, 0.3f, S::softclip }, EQPoint { 1900, 0.6f, 6, 1.5f, S::tube }, EQPoint { 8500, 1.3f, -3, 0, S::none } });
    return preset;
}

// The default preset with the default Drive (0.1) at Morph 0 and between
// states 0 and 1 (every band crossfading two curves); glides or not.
void BM_DefaultPresetBlock (benchmark::State& state)
{
    const float morph = (float) state.range (0);
    const bool ramps = state.range (1) != 0;
    const int oversampling = (int) state.range (2);

    MorphEQEngine engine;
    engine.setOversamplingIndex (oversampling);
    engine.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    const auto preset = defaultFactoryPreset();
    MorphInterpolator interpolator;
    // The interpolator keeps a raw pointer. preset is declared before it, so preset outlives it.
    interpolator.preset = &preset;

    // Each interpolated point becomes one band in the same field order, and the band count follows
    // the point count.
    const auto publishAt = [&] (float position, bool immediate) {
        const auto points = interpolator.getInterpolatedState (position);
        auto writer = engine.beginBandUpdate();
        writer.setNumBands (points.size());
        for (int i = 0; i < points.size(); ++i)
        {
            const auto& p = points.getReference (i);
            writer.setBand (i, BandTarget { p.freq, p.q, p.gain, p.drive, p.satMix, p.satTypeA, p.satTypeB });
        }
        writer.publish (immediate);
    };
    publishAt (morph, true);

    const auto input = VorqBench::stereoNoise (blockSize, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);

    int iteration = 0;
    const juce::ScopedNoDenormals noDenormals;   // as the processor sets it around the engine
    for (auto _ : state)
    {
        if (ramps && iteration % 4 == 0)
            publishAt ((iteration / 4) % 2 == 0 ? morph + 10.0f : morph, false);
        ++iteration;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        engine.processBlock (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    VorqBench::addRealTimeCounters (state, blockSize);
}
BENCHMARK (BM_DefaultPresetBlock)->ArgNames ({ "morph", "ramps", "os" })->ArgsProduct ({ { 0, 16 }, { 0, 1 }, { 0, 1 } });

// Point i of state s gets frequency 80 · (i + 1) · (1 + 0.3s), Q 1 + 0.2s and gain 3s - 4. States
// 0 to 3 thus carry -4, -1, 2 and 5 dB. Point 2 of state 1, for example, sits at 80 · 3 · 1.3 =
// 312 Hz.
Preset benchPreset (int numPoints, int numStates)
{
    Preset preset;
    preset.numPoints = numPoints;
    for (int s = 0; s < numStates; ++s)
    {
        PresetState state;
        for (int i = 0; i < numPoints; ++i)
            state.add (EQPoint { 80.0f * (float) (i + 1) * (1.0f + 0.3f * (float) s), 1.0f + 0.2f * (float) s,
                                 (float) (s * 3 - 4), 0.3f, SaturationType::tanh });
        preset.states.add (state);
    }
    return preset;
}

// The whole update a parameter change or the 30 Hz modulation refresh runs:
// interpolation, scaling, publication and the band snapshot.
void BM_InterpolatedStateUpdate (benchmark::State& state)
{
    const int numPoints = (int) state.range (0);
    const bool snapping = state.range (1) != 0;
    VorqAudioProcessorWrapper processor;
    const auto preset = benchPreset (numPoints, 4);
    processor.currentPreset = &preset;
    // The scale argument sets scaleTypeValue to 1 or 0, giving runs with and without snapping.
    processor.scaleTypeValue = snapping ? 1 : 0;
    processor.engine.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    float morph = 0.0f;
    const juce::ScopedNoDenormals noDenormals;   // as the processor sets it around the engine
    for (auto _ : state)
    {
        processor.updateInterpolatedState (morph, false);
        // Morph steps by 0.77 and wraps to 0 once it passes 126. A sweep visits about 165
        // positions, so consecutive calls never repeat a position.
        morph = morph > 126.0f ? 0.0f : morph + 0.77f;
    }
}
BENCHMARK (BM_InterpolatedStateUpdate)->ArgNames ({ "points", "scale" })->Args ({ 4, 0 })->Args ({ 4, 1 })->Args ({ 24, 0 })->Args ({ 24, 1 });

} // namespace
