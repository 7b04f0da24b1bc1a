#include "core/SharedConstants.h"
#include "core/VorqAudioProcessorWrapper.h"

#include "benchmarks/BenchmarkSupport.h"

// The whole processor per block, without a host around it: shows the part of
// each block's cost that does not scale with its length. Arguments: block
// size, oversampling index (0 = Off, as the Free edition always plays).

namespace
{

using namespace Vorq;

void setPlain (VorqAudioProcessor& processor, const juce::ParameterID& id, float plainValue)
{
    auto* parameter = processor.parameterState.getParameter (id.getParamID());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void BM_ProcessorBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double sampleRate = 48000.0;

    VorqAudioProcessorWrapper processor;
    setPlain (processor, ParamIDs::oversamplingFactor, (float) state.range (1));
    processor.prepareToPlay (sampleRate, blockSize);

    const auto input = VorqBench::stereoNoise (blockSize, 0.3f);
    juce::AudioBuffer<float> buffer (2, blockSize);

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    VorqBench::addRealTimeCounters (state, blockSize);
    processor.releaseResources();
}
BENCHMARK (BM_ProcessorBlock)->ArgNames ({ "block", "os" })->ArgsProduct ({ { 32, 512 }, { 0, 1 } })->Repetitions (5)->ReportAggregatesOnly (true);

} // namespace
