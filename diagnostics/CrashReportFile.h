#pragma once

#include "diagnostics/SignalSafeText.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Vorq
{

// Everything the crash report file is written from, held in fixed buffers so
// that the fault handler reads it without locks or allocation. The reporter
// updates the fields as they change; the paths and the UTC offset are set at
// install, before the handler can reach the snapshot.
struct CrashSnapshot
{
    using Field = SignalSafeText<256>;

    Field pluginVersion, buildDate, osName, osVersion, hostName, hostVersion;
    BreadcrumbRing breadcrumbs;

    std::array<char, 4096> reportPath {};
    // The temporary file's path without the writer's process id and the
    // extension that follow it (see CrashReportFile::temporaryStem).
    std::array<char, 4096> temporaryPrefix {};
    std::array<char, 32> temporaryExtension {};
    // Local offset from UTC, taken at install: local time cannot be asked for
    // inside a signal handler.
    std::atomic<int> utcOffsetSeconds { 0 };

    static void store (Field& field, const juce::String& text) noexcept;
    // False when the path does not fit; the handler then writes nothing.
    bool setReportFile (const juce::File& file) noexcept;
};

// The hand-written crash report: 13 lines ended by CR LF, keys in a fixed
// order. Every function here is async-signal-safe.
namespace CrashReportFile
{
    constexpr const char* errorMessage = "Crash in Vorq plugin";
    constexpr std::size_t exceptionNameCapacity = 40;

    // The temporary file beside the report is named this, then the writing
    // process's id, then the report's extension (".crash_report_temp4711.json"):
    // processes that crash at the same moment never write into one file.
    juce::String temporaryStem (const juce::File& report);

    // Creates the report's folder when missing, writes a temporary file beside
    // the report and renames it over the report, so a report is replaced whole
    // or not at all. False when nothing was written.
    bool write (const CrashSnapshot& snapshot, const char* exceptionName, const char* stackTrace,
                std::int64_t millisSinceEpoch) noexcept;

    // The exception's name from its Windows code (terminated; room for
    // exceptionNameCapacity bytes).
    void nameException (std::uint32_t code, char* name) noexcept;

    // Local time with milliseconds and the UTC offset, as juce::Time::toISO8601
    // (true) writes it ("Z" for a zero offset). Terminated; room for 40 bytes.
    void formatTimestamp (std::int64_t millisSinceEpoch, int utcOffsetSeconds, char* text) noexcept;
}

} // namespace Vorq
