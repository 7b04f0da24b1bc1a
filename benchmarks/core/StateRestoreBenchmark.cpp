#include "core/VorqAudioProcessorWrapper.h"

#include "benchmarks/modulation/LargestModulationState.h"
#include "tests/core/BinaryState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

// What setStateInformation costs on the host's thread: the largest state the modulation limits
// admit, as the module saves it, and hostile states of every shape at growing sizes. The time
// must grow linearly with the size (bytes_per_second stays level) and a 10 MB state must be
// restored or refused within 200 ms. Run on demand:
//   VorqBenchmarks --benchmark_filter=StateRestore
namespace
{

using namespace Vorq;

juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// text followed by as many repeats of unit(i) as make it about bytes long, then tail.
juce::String repeatedTo (size_t bytes, const juce::String& head, const std::function<juce::String (int)>& unit,
                         const juce::String& tail)
{
    juce::MemoryOutputStream out;
    out << head;
    for (int i = 0; out.getDataSize() < bytes; ++i)
        out << unit (i);
    out << tail;
    return out.toString();
}

// A state as the module writes it, with the given modulation text; JUCE's writer escapes it,
// so every quote becomes &quot; and every line break an entity.
juce::MemoryBlock stateWithModulation (const juce::String& modulationText)
{
    juce::XmlElement xml ("STATE");
    xml.setAttribute ("currentPresetName", "AM Radio");
    xml.setAttribute ("modulationState", modulationText);
    return binaryOf (xml);
}

// JSON text is written compact here; the escaping about doubles it, so this much text makes a
// state of about bytes.
size_t jsonBytesFor (size_t bytes) { return bytes / 2; }

juce::MemoryBlock largestAdmitted (size_t)
{
    VorqAudioProcessorWrapper processor;
    if (! processor.modulationManager.fromVar (VorqBench::largestModulationState()).restored)
        throw std::logic_error ("the largest session must restore");
    processor.currentPresetName = "AM Radio";
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock lfosPastTheLimit (size_t bytes)
{
    return stateWithModulation (repeatedTo (jsonBytesFor (bytes), "{\"lfos\":[", [] (int i)
    {
        return juce::String (i > 0 ? "," : "") + "{\"id\":" + juce::String (i)
               + ",\"rate\":1.5,\"enabled\":true,\"targets\":[{\"targetId\":\"morph\",\"depth\":0.5}]}";
    }, "]}"));
}

juce::MemoryBlock msegPointsPastTheLimit (size_t bytes)
{
    return stateWithModulation (repeatedTo (jsonBytesFor (bytes), "{\"msegs\":[{\"id\":1,\"points\":[", [] (int i)
    {
        return juce::String (i > 0 ? "," : "") + "{\"time\":0.5,\"value\":0.25,\"curveType\":1,\"curveTension\":0.1}";
    }, "]}]}"));
}

juce::MemoryBlock stepValuesPastTheLimit (size_t bytes)
{
    return stateWithModulation (repeatedTo (jsonBytesFor (bytes), "{\"stepSequencers\":[{\"id\":1,\"stepValues\":[", [] (int i)
    {
        return juce::String (i > 0 ? ",0.125" : "0.125");
    }, "]}]}"));
}

// Within every count, one target id takes the whole size, all of it quotes.
juce::MemoryBlock hugeTargetId (size_t bytes)
{
    return stateWithModulation ("{\"lfos\":[{\"id\":1,\"targets\":[{\"targetId\":\""
                                + juce::String::repeatedString ("\\\"", (int) (bytes / 7)) + "\",\"depth\":1}]}]}");
}

juce::MemoryBlock oneLongNumber (size_t bytes)
{
    return stateWithModulation ("{\"lfos\":[{\"id\":1,\"rate\":0." + juce::String::repeatedString ("1", (int) bytes) + "}]}");
}

juce::MemoryBlock everyKeyNew (size_t bytes)
{
    return stateWithModulation (repeatedTo (jsonBytesFor (bytes), "{\"lfos\":[{\"id\":1", [] (int i)
    {
        return ",\"k" + juce::String (i) + "\":0";
    }, "}]}"));
}

// One name given a list of a long text, then lists of the number it reads as, as often as the
// value count admits: JUCE's parser compares each list with the one it holds.
juce::MemoryBlock longTextThenListsOfItsNumber (size_t bytes)
{
    constexpr int repeats = 20000;
    const juce::String repeat (",\"later\":[1.5]");
    const auto spaces = (int) std::max<size_t> (1, bytes - (size_t) (repeats * repeat.length()));
    return stateWithModulation ("{\"lfos\":[{\"id\":1,\"later\":[\"" + juce::String::repeatedString (" ", spaces) + "1.5\"]"
                                + juce::String::repeatedString (repeat, repeats) + "}]}");
}

juce::MemoryBlock everyAttributeNew (size_t bytes)
{
    return VorqTest::binaryState (repeatedTo (bytes, "<STATE", [] (int i) { return " a" + juce::String (i) + "=\"1\""; }, "/>"));
}

juce::MemoryBlock deepNesting (size_t bytes)
{
    const auto depth = (int) (bytes / 7);
    return VorqTest::binaryState ("<STATE>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
                         + "</STATE>");
}

juce::MemoryBlock parametersPastTheLayout (size_t bytes)
{
    return VorqTest::binaryState (repeatedTo (bytes, "<STATE>", [] (int i)
    {
        return "<PARAM id=\"morph\" value=\"" + juce::String (i % 100) + "\"/>";
    }, "</STATE>"));
}

juce::MemoryBlock presetNameOfEntities (size_t bytes)
{
    return VorqTest::binaryState ("<STATE currentPresetName=\"" + juce::String::repeatedString ("&amp;", (int) (bytes / 5)) + "\"/>");
}

struct Shape
{
    const char* name;
    juce::MemoryBlock (*make) (size_t bytes);
};

const Shape shapes[] {
    { "largest admitted", largestAdmitted },
    { "LFOs past the limit", lfosPastTheLimit },
    { "MSEG points past the limit", msegPointsPastTheLimit },
    { "step values past the limit", stepValuesPastTheLimit },
    { "one huge target id", hugeTargetId },
    { "one long number", oneLongNumber },
    { "every JSON key new", everyKeyNew },
    { "every XML attribute new", everyAttributeNew },
    { "XML nesting", deepNesting },
    { "PARAMs past the layout", parametersPastTheLayout },
    { "preset name of entities", presetNameOfEntities },
    { "a long text, then lists of its number under one name", longTextThenListsOfItsNumber },
};

void BM_StateRestore (benchmark::State& state)
{
    const auto& shape = shapes[state.range (0)];
    const auto block = shape.make ((size_t) state.range (1) * 1024);

    VorqAudioProcessorWrapper processor;
    processor.prepareToPlay (48000.0, 512);

    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        state.PauseTiming();
        processor.getAndClearBackendLogs();
        state.ResumeTiming();
    }

    state.SetLabel (shape.name);
    state.SetBytesProcessed ((int64_t) (state.iterations() * block.getSize()));
    state.counters["state_MB"] = (double) block.getSize() / 1.0e6;
    state.counters["lfos"] = processor.modulationManager.getNumLfos();
}

void sizes (benchmark::internal::Benchmark* b)
{
    b->Args ({ 0, 0 });
    for (int shape = 1; shape < (int) std::size (shapes); ++shape)
        for (const int kB : { 1000, 2500, 5000, 10000 })
            b->Args ({ shape, kB });
}
BENCHMARK (BM_StateRestore)->ArgNames ({ "shape", "kB" })->Apply (sizes)->Unit (benchmark::kMillisecond);

} // namespace
