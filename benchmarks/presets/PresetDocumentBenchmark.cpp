#include "presets/PresetManager.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// What reading a preset document costs on the message thread: an ordinary large document and
// hostile ones of every shape at 1 to 8 MB (the user-file reader reads up to 8 MiB), through the
// document reader and, in Pro, through the reader that learns whose preset a file at a save's
// target holds. The time must grow linearly with the size (bytes_per_second stays level); "read"
// says whether the document was read or refused. Run on demand:
//   VorqBenchmarks --benchmark_filter=PresetDocument
namespace
{

using namespace Vorq;

// head, then as many repeats of unit(i) as make it about bytes long, then tail.
std::string documentOf (size_t bytes, const std::string& head, const std::function<std::string (int)>& unit,
                        const std::string& tail)
{
    std::string text (head);
    for (int i = 0; text.size() < bytes; ++i)
        text += unit (i);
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
};

void BM_PresetDocumentParse (benchmark::State& state)
{
    const auto& shape = shapes[state.range (0)];
    const auto bytes = shape.make ((size_t) state.range (1) * 1000);
    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    bool read = false;
    for (auto _ : state)
        read = PresetManager::parsePresetJson (text).has_value();

    state.SetLabel (shape.name);
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes.size()));
    state.counters["MB"] = (double) bytes.size() / 1.0e6;
    state.counters["read"] = read ? 1 : 0;
}

void sizes (benchmark::internal::Benchmark* b)
{
    for (int shape = 0; shape < (int) std::size (shapes); ++shape)
        for (const int kB : { 1000, 2000, 4000, 8000 })
            b->Args ({ shape, kB });
}
BENCHMARK (BM_PresetDocumentParse)->ArgNames ({ "shape", "kB" })->Apply (sizes)->Unit (benchmark::kMillisecond);

#if VORQ_EDITION_PRO
// A save whose target already holds the document: the file is read up to the size limit to learn
// whose preset it holds (none here: it is kept and the save refused).
void BM_PresetDocumentAtASavesTarget (benchmark::State& state)
{
    const auto& shape = shapes[state.range (0)];
    const auto bytes = shape.make ((size_t) state.range (1) * 1000);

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

BENCHMARK (BM_PresetDocumentAtASavesTarget)->ArgNames ({ "shape", "kB" })->Apply (sizes)->Unit (benchmark::kMillisecond);
#endif

} // namespace
