#include "core/SharedConstants.h"

#include <benchmark/benchmark.h>

// The band engine looks up every band's gain on each coefficient rebuild.
static void BM_DecibelGainFromTable (benchmark::State& state)
{
    float gain = -30.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Vorq::decibelGainFromTable (gain));
        gain = gain > 30.0f ? -30.0f : gain + 0.37f;
    }
}
BENCHMARK (BM_DecibelGainFromTable);
