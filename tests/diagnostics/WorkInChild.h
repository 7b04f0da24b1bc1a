#pragma once

#include "SanitizedBuild.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorq::DiagnosticsTest
{

// What work run in a child process made of its input.
struct Outcome
{
    juce::String failure; // empty when the child finished
    std::string text;
    // How far the child's resident memory grew beyond the test's own.
    std::int64_t peakGrowthBytes = 0;
};

// Room for the work of a report of at most 1 MiB: a few copies of it.
inline constexpr std::int64_t memoryForOneReport = 256 << 20;

inline std::int64_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (std::int64_t) resident * sysconf (_SC_PAGESIZE);
}

// The work's text, computed in a child process within the bound: work that
// overflows the stack, takes gigabytes or never finishes ends the child, not
// the test run.
inline Outcome inChild (const std::function<std::string()>& work, std::chrono::seconds bound)
{
    int channel[2];
    if (pipe2 (channel, O_CLOEXEC) != 0)
        return { "no pipe", {}, 0 };
    const auto residentAtFork = residentBytes();
    const pid_t child = fork();
    if (child == 0)
    {
        close (channel[0]);
       #if ! VORQ_TEST_SANITIZED
        // Work that takes gigabytes fails here instead of filling the machine
        // (a sanitizer maps terabytes of shadow memory: no such limit there).
        const rlimit memory { rlim_t { 2 } << 30, rlim_t { 2 } << 30 };
        setrlimit (RLIMIT_DATA, &memory);
       #endif
        const auto text = work();
        for (std::size_t done = 0; done < text.size();)
        {
            const auto written = write (channel[1], text.data() + done, text.size() - done);
            if (written <= 0)
                _exit (3);
            done += (std::size_t) written;
        }
        _exit (0);
    }
    close (channel[1]);
    if (child < 0)
    {
        close (channel[0]);
        return { "no child", {}, 0 };
    }

    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool hung = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            hung = true;
            break;
        }
        pollfd entry { channel[0], POLLIN, 0 };
        if (poll (&entry, 1, (int) std::min<long long> (left, 100)) <= 0)
            continue;
        char chunk[1 << 16];
        const auto got = read (channel[0], chunk, sizeof (chunk));
        if (got > 0)
            outcome.text.append (chunk, (std::size_t) got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close (channel[0]);

    int status = 0;
    rusage usage {};
    if (hung)
        kill (child, SIGKILL);
    wait4 (child, &status, 0, &usage);
    outcome.peakGrowthBytes = (std::int64_t) usage.ru_maxrss * 1024 - residentAtFork;
    if (hung)
        outcome.failure = "did not finish within " + juce::String ((int) bound.count()) + " s";
    else if (WIFSIGNALED (status))
        outcome.failure = "died of signal " + juce::String (WTERMSIG (status));
    else if (WEXITSTATUS (status) != 0)
        outcome.failure = "exited with " + juce::String (WEXITSTATUS (status));
    return outcome;
}

} // namespace Vorq::DiagnosticsTest
