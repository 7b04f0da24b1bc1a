#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points. Each fuzz target defines both; in a build without
// libFuzzer, FuzzReplayMain.cpp calls them for each file it is given.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace VorqFuzz
{

// What every target does first, once per process: sets the locale named by
// VORQ_FUZZ_LOCALE (e.g. "C.UTF-8"; unset, the "C" a process starts with), as
// a GTK host's setlocale (LC_ALL, "") does, since JUCE's character classes
// follow it; starts JUCE's message manager; and points the user's folders, the
// desktop and the report service at nothing of the machine's: a fresh folder
// of this process's own (removed at exit), an opener that starts nothing and
// a loopback port where nothing listens.
void setUp();

// The folder setUp made; the application-data folder lives in it.
juce::File privateFolder();

// Call once every processor the target needs exists: each one installs the
// module's fault handler, and the fuzzer (or the sanitizer) must be the one
// that reports a crash, with the input that caused it.
void leaveFaultsToTheFuzzer();

// A property of the reader that does not hold for this input: says which and
// aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail (const char* what, const juce::String& detail = {});

// Where two texts that should be equal part: a little of each around the
// first character that differs.
juce::String describeDifference (const juce::String& expected, const juce::String& actual);

// Writes exactly these bytes into the file, none included (juce::File's
// replaceWithData deletes the file for none); false when it could not.
bool writeFile (const juce::File& file, const std::uint8_t* data, std::size_t size);

// The bytes as text, the way a reader of a file or of a host's block gets
// them: invalid UTF-8 kept as JUCE keeps it.
juce::String textOf (const std::uint8_t* data, std::size_t size);

} // namespace VorqFuzz
