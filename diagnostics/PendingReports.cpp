#include "diagnostics/PendingReports.h"

#include "diagnostics/CrashReportFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorq::PendingReports
{
namespace
{
    constexpr const char* claimSuffix = ".sending";

    // A report is written to a fresh file and renamed into place: one with a
    // second name (a hard link to some other file) is not one of ours.
    bool holdsAReport (const struct stat& info)
    {
        return S_ISREG (info.st_mode) && info.st_nlink == 1 && info.st_size <= maxReportBytes;
    }

    juce::String claimPrefix (const juce::File& reportFile)
    {
        return reportFile.getFileNameWithoutExtension() + ".";
    }

    juce::String claimEnd (const juce::File& reportFile)
    {
        return claimSuffix + reportFile.getFileExtension();
    }

    juce::File newClaimName (const juce::File& reportFile)
    {
        thread_local std::mt19937_64 random { std::random_device {}() };
        return reportFile.getSiblingFile (claimPrefix (reportFile) + juce::String ((int) getpid()) + "-"
                                          + juce::String::toHexString ((juce::uint64) random()) + claimEnd (reportFile));
    }

    // The pid in a claim's name, or -1 when the name is not one of our claims.
    pid_t claimerOf (const juce::String& name, const juce::File& reportFile)
    {
        const auto prefix = claimPrefix (reportFile);
        const auto end = claimEnd (reportFile);
        if (! name.startsWith (prefix) || ! name.endsWith (end) || name.length() <= prefix.length() + end.length())
            return -1;
        const auto middle = name.substring (prefix.length(), name.length() - end.length());
        const auto pid = middle.upToFirstOccurrenceOf ("-", false, false);
        const auto token = middle.fromFirstOccurrenceOf ("-", false, false);
        if (pid.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789")
            || token.isEmpty() || ! token.containsOnly ("0123456789abcdef"))
            return -1;
        const auto claimer = (pid_t) pid.getIntValue();
        return claimer > 0 ? claimer : -1;
    }

    bool processIsAlive (pid_t pid)
    {
        // EPERM: it exists, but belongs to someone else.
        return pid > 0 && (kill (pid, 0) == 0 || errno == EPERM);
    }

    juce::int64 millisSince (const timespec& then)
    {
        timespec now {};
        clock_gettime (CLOCK_REALTIME, &now);
        return (juce::int64) (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
    }

    // Renames the file to a new claim of ours; an empty juce::File when another
    // process took it first, it is gone or it is not a report.
    juce::File takeOver (const juce::File& file, const juce::File& reportFile)
    {
        const auto path = file.getFullPathName();
        struct stat info {};
        if (lstat (path.toRawUTF8(), &info) != 0 || ! holdsAReport (info))
            return {};
        // A claim's age counts from its taking. Touched before the rename, so
        // the claim never looks old under its new name; touching a file that
        // another process claims first only makes its claim look young.
        if (utimensat (AT_FDCWD, path.toRawUTF8(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        const auto claimed = newClaimName (reportFile);
        if (std::rename (path.toRawUTF8(), claimed.getFullPathName().toRawUTF8()) != 0)
            return {};
        return claimed;
    }

    // The pid in a crash report's temporary name; 0 for the one name earlier
    // versions shared, -1 when the name is not a temporary of ours.
    pid_t writerOf (const juce::String& name, const juce::File& reportFile)
    {
        const auto stem = CrashReportFile::temporaryStem (reportFile);
        const auto end = reportFile.getFileExtension();
        if (! name.startsWith (stem) || ! name.endsWith (end) || name.length() < stem.length() + end.length())
            return -1;
        const auto pid = name.substring (stem.length(), name.length() - end.length());
        if (pid.length() > 9 || ! pid.containsOnly ("0123456789"))
            return -1;
        return (pid_t) pid.getIntValue();
    }

    // Regular files beside the report whose name names a process (processOf
    // reads it: -1 not one of ours, 0 no process named) that has ended, or
    // that are older than abandonedAfterMs.
    template <typename ProcessOf>
    std::vector<juce::File> abandonedFiles (const juce::File& reportFile, ProcessOf processOf)
    {
        std::vector<juce::File> found;
        const auto folder = reportFile.getParentDirectory();
        DIR* listing = opendir (folder.getFullPathName().toRawUTF8());
        if (listing == nullptr)
            return found;
        while (const auto* entry = readdir (listing))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            const auto process = processOf (name);
            if (process < 0)
                continue;
            const auto file = folder.getChildFile (name);
            struct stat info {};
            if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
                continue;
            const bool ended = process > 0 && ! processIsAlive (process);
            if (ended || millisSince (info.st_mtim) > abandonedAfterMs)
                found.push_back (file);
        }
        closedir (listing);
        return found;
    }

    std::vector<juce::File> abandonedClaims (const juce::File& reportFile)
    {
        return abandonedFiles (reportFile, [&] (const juce::String& name) { return claimerOf (name, reportFile); });
    }
} // namespace

std::vector<juce::File> claim (const juce::File& reportFile)
{
    std::vector<juce::File> claimed;
    if (auto report = takeOver (reportFile, reportFile); report != juce::File())
        claimed.push_back (report);

    int taken = 0;
    for (const auto& abandoned : abandonedClaims (reportFile))
    {
        if (taken == maxAbandonedPerLoad)
            break;
        if (auto claim = takeOver (abandoned, reportFile); claim != juce::File())
        {
            claimed.push_back (claim);
            ++taken;
        }
    }
    return claimed;
}

void removeAbandonedTemporaries (const juce::File& reportFile)
{
    for (const auto& file : abandonedFiles (reportFile, [&] (const juce::String& name) { return writerOf (name, reportFile); }))
        unlink (file.getFullPathName().toRawUTF8());
}

std::optional<juce::String> read (const juce::File& claimed)
{
    const auto path = claimed.getFullPathName();
    // Non-blocking: a pipe or device swapped in after the claim must not hold
    // the upload thread (and with it the module's unload) on the open.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        struct stat info {};
        if (lstat (path.toRawUTF8(), &info) == 0 && holdsAReport (info))
            return juce::String(); // an unreadable report
        return std::nullopt;
    }

    // Checked on what was opened: the name may have changed hands meanwhile.
    struct stat info {};
    if (fstat (fd, &info) != 0 || ! holdsAReport (info))
    {
        close (fd);
        return std::nullopt;
    }

    std::string text ((std::size_t) info.st_size, '\0');
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto got = ::read (fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (std::size_t) got;
    }
    text.resize (done);
    close (fd);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

void release (const juce::File& claimed, const juce::File& reportFile)
{
    // Never over a newer report: when one waits there (or the rename cannot
    // promise that), the claim stays for a later load.
    renameat2 (AT_FDCWD, claimed.getFullPathName().toRawUTF8(),
               AT_FDCWD, reportFile.getFullPathName().toRawUTF8(), RENAME_NOREPLACE);
}

} // namespace Vorq::PendingReports
