#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Crash reports left behind, taken by the load that uploads them. A report is
// claimed by renaming it, in its own folder, to a name of this process's own
// ("crash_report.<pid>-<random>.sending.json"). Only one rename of a file can
// succeed, so two loads never send the same report; and the upload deletes
// only what it claimed, never a newer report written at the report path while
// it ran (that one waits for the next load).
namespace Vorq::PendingReports
{

// A claim this old is taken over even when its process seems alive: its pid
// may have been reused, or a reloaded module in a still-running host left it.
// No upload takes this long (the connection gives up after 30 s).
constexpr juce::int64 abandonedAfterMs = 10 * 60 * 1000;

// Abandoned claims taken at one load; the rest wait for later loads.
constexpr int maxAbandonedPerLoad = 8;

// Twice the largest report the fault handler can write (a 64 KiB stack trace,
// 50 breadcrumbs of 512 bytes and the short fields, every byte escaped as
// \u00XX: about 560 KB); real reports hold a few KB.
constexpr juce::int64 maxReportBytes = 1024 * 1024;

// The report and the abandoned claims beside it, each renamed to a claim of
// this process: the report first (when there is one), then claims whose
// process has ended or that are older than abandonedAfterMs. Claims of live
// processes are left alone, and so is anything that is not a regular file of
// one name and at most maxReportBytes (a pipe, a device, a folder, a link, a
// second name of another file, a huge file): no report of ours, it is never
// claimed, read or removed.
std::vector<juce::File> claim (const juce::File& reportFile);

// The claimed report's text, read without blocking and without following a
// link; empty when the file is empty or cannot be opened. Nothing when what
// the claim holds is not a report (swapped in after it was claimed): it is
// then released untouched.
std::optional<juce::String> read (const juce::File& claimed);

// Removes the temporary files of crash reports whose writer died while writing
// (".crash_report_temp<pid>.json" whose process has ended, or older than
// abandonedAfterMs, as is the one name earlier versions shared); a report
// being written now is left alone.
void removeAbandonedTemporaries (const juce::File& reportFile);

// After a failed upload: the claim goes back to the report path, unless a
// newer report waits there. Then it stays claimed and a load after this
// process has ended (or after abandonedAfterMs) sends it.
void release (const juce::File& claimed, const juce::File& reportFile);

} // namespace Vorq::PendingReports
