#include "presets/PresetManager.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// What reading a preset document costs on the message thread: an ordinary large document and
// hostile ones of every shape at 1 to 8 MiB, through the document reader and, in Pro, through a
// save that finds the document at its target and learns whose preset it holds. The time must
// grow linearly with the size (bytes_per_second stays level); a save reads a file of at most
// 2 MiB, so past that it takes microseconds, and no shape may hold it past 50 ms. "read" says
// whether the document was read or refused. Run on demand:
//   VorqBenchmarks --benchmark_filter=PresetDocument
namespace
{

using namespace Vorq;

// head, then as many repeats of unit(i) as fit with tail in bytes, then tail.
std::string documentOf (size_t bytes, const std::string& head, const std::function<std::string (int)>& unit,
                        const std::string& tail)
{
    std::string text (head);
    for (int i = 0;; ++i)
    {
        const auto next = unit (i);
        if (text.size() + next.size() + tail.size() > bytes)
            break;
        text += next;
    }
    return text + tail;
}

std::string ordinaryPoints (size_t bytes)
{
    return documentOf (bytes, R"({"preset":{"name":"Big","numPoints":4,"states":[[)", [] (int i)
    {
        return std::string (i > 0 ? "," : "") + R"({"freq":440.5,"q":2,"gain":-3,"drive":0.5,"satType":"tube"})";
    }, "]]}}");
}

std::string everyKeyNew (size_t bytes)
{
    return documentOf (bytes, R"({"preset":{"name":"Keys")", [] (int i)
    {
        return ",\"k" + std::to_string (i) + "\":0";
    }, "}}");
}

std::string oneKeyRepeated (size_t bytes)
{
    return documentOf (bytes, R"({"preset":{"name":"Keys")", [] (int) { return R"(,"name":"Keys")"; }, "}}");
}

// An object of many names, then its last name again and again: each repeat is looked up among them all.
std::string lastOfManyKeysRepeated (size_t bytes)
{
    std::string head (R"({"preset":{"name":"Keys")");
    for (int i = 0; i < 1024; ++i)
        head += ",\"k" + std::to_string (i) + "\":0";
    return documentOf (bytes, head, [] (int) { return R"(,"k1023":0)"; }, "}}");
}

// A list holding one long text, then the same name again and again with a list of the number
// that text reads as: the parser compares each with the list it holds.
std::string longTextThenNumbersUnderOneName (size_t bytes)
{
    const std::string longText ("\"" + std::string (bytes / 2, ' ') + "1.5\"");
    return documentOf (bytes, R"({"preset":{"name":"Keys","modulation":[)" + longText + "]",
                       [] (int) { return R"(,"modulation":[1.5])"; }, "}}");
}

std::string deepListsRepeated (size_t bytes)
{
    const auto deep = std::string (200, '[') + "1.5" + std::string (200, ']');
    return documentOf (bytes, R"({"preset":{"name":"Deep","states":[)", [deep] (int i)
    {
        return (i > 0 ? "," : "") + deep;
    }, "]}}");
}

std::string deepListsUnderOneName (size_t bytes)
{
    const auto deep = std::string (200, '[') + "1.5" + std::string (200, ']');
    return documentOf (bytes, R"({"preset":{"name":"Deep")", [deep] (int)
    {
        return ",\"states\":" + deep;
    }, "}}");
}

// The shapes that held the thread longest when a file at a save's target was parsed whole.
std::string shortStrings (size_t bytes)
{
    return documentOf (bytes, R"({"preset":{"name":"Strings","modulation":[)", [] (int i)
    {
        return std::string (i > 0 ? "," : "") + "\"ab\"";
    }, "]}}");
}

std::string oneLongString (size_t bytes)
{
    const std::string head (R"({"preset":{"name":")"), tail ("\"}}");
    return head + std::string (bytes - head.size() - tail.size(), 'a') + tail;
}

std::string numbers (size_t bytes)
{
    return documentOf (bytes, R"({"preset":{"name":"Numbers","modulation":[)", [] (int i)
    {
        return std::string (i > 0 ? "," : "") + "-1234567890123456789.25e-300";
    }, "]}}");
}

// Objects within objects to the deepest the guard lets through, side by side.
std::string deepObjects (size_t bytes)
{
    std::string deep;
    for (int i = 0; i < 250; ++i)
        deep += R"({"k":)";
    deep += "1" + std::string (250, '}');
    return documentOf (bytes, R"({"preset":{"name":"Deep","modulation":[)", [deep] (int i)
    {
        return (i > 0 ? "," : "") + deep;
    }, "]}}");
}

struct Shape
{
    const char* name;
    std::string (*make) (size_t bytes);
};

const Shape shapes[] {
    { "ordinary points", ordinaryPoints },
    { "every key new", everyKeyNew },
    { "one key repeated", oneKeyRepeated },
    { "the last of 1024 keys repeated", lastOfManyKeysRepeated },
    { "a long text, then lists of its number under one name", longTextThenNumbersUnderOneName },
    { "deep lists side by side", deepListsRepeated },
    { "deep lists under one name", deepListsUnderOneName },
    // Read whole by the parser, these take seconds: only the factory documents are, never a file.
    { "a list of short strings", shortStrings },
    { "one long string", oneLongString },
    { "numbers", numbers },
    { "deep objects side by side", deepObjects },
};

void BM_PresetDocumentParse (benchmark::State& state)
{
    const auto& shape = shapes[state.range (0)];
    const auto bytes = shape.make ((size_t) state.range (1) * 1024);
    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    bool read = false;
    for (auto _ : state)
        read = PresetManager::parsePresetJson (text).has_value();

    state.SetLabel (shape.name);
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes.size()));
    state.counters["MB"] = (double) bytes.size() / 1.0e6;
    state.counters["read"] = read ? 1 : 0;
}

constexpr int shapesTheParserReads = 7;

// Up to the largest file a save reads at its target.
void sizesOf (benchmark::internal::Benchmark* b, int numShapes)
{
    for (int shape = 0; shape < numShapes; ++shape)
        for (const int kiB : { 1024, 2048, 4096, 8192 })
            b->Args ({ shape, kiB });
}
BENCHMARK (BM_PresetDocumentParse)
    ->ArgNames ({ "shape", "KiB" })
    ->Apply ([] (benchmark::internal::Benchmark* b) { sizesOf (b, shapesTheParserReads); })
    ->Unit (benchmark::kMillisecond);

#if VORQ_EDITION_PRO
// A save whose target already holds the document: the file is read up to the size limit to learn
// whose preset it holds (none here: it is kept and the save refused).
void BM_PresetDocumentAtASavesTarget (benchmark::State& state)
{
    const auto& shape = shapes[state.range (0)];
    const auto bytes = shape.make ((size_t) state.range (1) * 1024);

    const auto root = juce::File::createTempFile ("vorq-preset-benchmark");
    const auto previous = Platform::getUserApplicationDataFolder();
    Platform::setUserApplicationDataFolderForTesting (root);
    const auto file = PresetManager::getUserPresetsFolder().getChildFile ("User/Target.json");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());

    PresetManager manager;
    manager.createWorkingPreset ("Target", 2);
    for (auto _ : state)
        benchmark::DoNotOptimize (manager.saveWorkingPreset ("User").wasOk());

    Platform::setUserApplicationDataFolderForTesting (previous);
    root.deleteRecursively();

    state.SetLabel (shape.name);
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes.size()));
    state.counters["MB"] = (double) bytes.size() / 1.0e6;
}

BENCHMARK (BM_PresetDocumentAtASavesTarget)
    ->ArgNames ({ "shape", "KiB" })
    ->Apply ([] (benchmark::internal::Benchmark* b) { sizesOf (b, (int) std::size (shapes)); })
    ->Unit (benchmark::kMillisecond);
#endif

} // namespace
