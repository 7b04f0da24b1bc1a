/*
 * Times the modulation manager's per-block work and its state serialization. fillMixed fills a
 * manager by cycling through the four modulator kinds and routing each to targets. The per-block
 * benchmark plays the host's part each iteration: tempo, position, transport and follower input.
 * It runs advance whenever 1/30 s of audio has built up. The state benchmarks time toVar, fromVar,
 * and the full JSON text round trip on 32 modulators.
 */
#include "modulation/ModulationManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// count modulators, a quarter of each kind as far as the limits admit; every other follower
// filters. Each routes to two acting targets and one that does not act.
void fillMixed (Vorq::ModulationManager& m, int count)
{
    for (int i = 0; i < count; ++i)
    {
        int id = 0;
        // i % 4 picks the kind, so a count of 32 asks for 8 of each.
        switch (i % 4)
        {
            case 0:
                id = m.addLfo().value_or (0);
                m.setLfoConfig (id, 1.0f, i % 8 == 0 ? 1 : 0, 3, 1, true, 0.0f, i % 4, true);
                break;
            case 1:
                id = m.addEnvelopeFollower().value_or (0);
                // The filter flag (i / 4) % 2 == 0 alternates between successive followers, so
                // every other one filters.
                m.setEnvelopeFollowerConfig (id, 10.0f, 100.0f, 1.0f, (i / 4) % 2, true, 0, (i / 4) % 2 == 0,
                                             0, 300.0f);
                break;
            case 2:
                id = m.addStepSequencer().value_or (0);
                m.setStepSequencerConfig (id, 16, 0.2f, 1, true, true);
                break;
            default:
                id = m.addMseg().value_or (0);
                m.setMsegPoints (id, { { 0.0f, 0.0f, 1, 0.2f }, { 0.3f, 1.0f, 3, 0.5f }, { 0.6f, 0.4f, 2, -0.3f },
                                       { 1.0f, 0.0f, 0, 0.0f } });
                break;
        }

        // An add that yields no id leaves 0 here, and that round adds no targets. The config call
        // above has already run with id 0.
        if (id == 0)
            continue;

        m.addLfoTarget (id, "morph", 0.3f);
        m.addEnvelopeFollowerTarget (id, "gain", 0.5f);
        m.addStepSequencerTarget (id, "q", -0.2f);
        m.addMsegTarget (id, "drive", 0.4f);
        m.addLfoTarget (id, "elsewhere", 1.0f);
        m.addEnvelopeFollowerTarget (id, "morph", 0.1f);
    }
}

// What the processor does per 512-sample stereo block at 48 kHz: host values, followers and
// offsets, a control tick whenever 1/30 s has accumulated, and the four target queries then.
static void BM_ManagerPerBlock (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    Vorq::ModulationManager m;
    m.prepare (rate, blockSize);
    fillMixed (m, static_cast<int> (state.range (0)));

    std::vector<float> left (blockSize), right (blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        left[static_cast<size_t> (i)] = 0.5f * std::sin (0.05f * static_cast<float> (i));
        right[static_cast<size_t> (i)] = 0.4f * std::sin (0.031f * static_cast<float> (i));
    }
    const float* channels[] = { left.data(), right.data() };

    double ppq = 0.0, accumulated = 0.0;
    for (auto _ : state)
    {
        m.bpm.store (128.0);
        m.ppqPosition.store (ppq);
        m.isPlaying.store (true);
        m.processEnvelopeFollowers (channels, 2, blockSize, nullptr, 0);

        // At 512 samples per block (10.67 ms), the fourth block brings the total to 42.7 ms, past
        // 33.3 ms. advance then gets 0.0427 s and the total restarts at zero.
        accumulated += blockSize / rate;
        if (accumulated >= 1.0 / 30.0)
        {
            m.advance (static_cast<float> (accumulated));
            accumulated = 0.0;
            // The loop stops at the first target that has modulators. The answer is discarded;
            // only the cost of the queries is measured.
            for (const auto* target : { "morph", "gain", "q", "drive" })
                if (m.hasModulatorsFor (target))
                    break;
        }

        // At 128 BPM, a 512-sample block moves the position by 512 / 48000 · 128 / 60 ≈ 0.0228
        // beats.
        ppq += blockSize / rate * 128.0 / 60.0;
        benchmark::DoNotOptimize (m.getMorphOffset());
    }

    // Items are samples, so the reported rate is samples per second.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ManagerPerBlock)->Arg (0)->Arg (4)->Arg (32);

static void BM_StateToVar32 (benchmark::State& state)
{
    Vorq::ModulationManager m;
    fillMixed (m, 32);

    for (auto _ : state)
        benchmark::DoNotOptimize (m.toVar());
}
BENCHMARK (BM_StateToVar32);

static void BM_StateFromVar32 (benchmark::State& state)
{
    Vorq::ModulationManager source;
    fillMixed (source, 32);
    // The state is saved once. Each iteration restores it into the same manager, replacing the
    // previous restore.
    const auto saved = source.toVar();
    Vorq::ModulationManager m;

    for (auto _ : state)
        m.fromVar (saved);
}
BENCHMARK (BM_StateFromVar32);

// The whole text path of the plug-in state: JSON text out, parsed and restored.
static void BM_StateTextRoundTrip32 (benchmark::State& state)
{
    Vorq::ModulationManager source;
    fillMixed (source, 32);
    Vorq::ModulationManager m;

    // Every iteration pays for all four steps: toVar, toString, parse and fromVar.
    for (auto _ : state)
        m.fromVar (juce::JSON::parse (juce::JSON::toString (source.toVar())));
}
BENCHMARK (BM_StateTextRoundTrip32);

} // namespace
