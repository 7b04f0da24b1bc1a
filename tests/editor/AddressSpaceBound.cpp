/*
 * Runs a piece of work in a forked child whose address space is capped at its size at the fork
 * plus a given allowance, and reports what became of it. The child writes the work's text to a
 * pipe and ends with an exit status that says whether it finished, ran out of memory or failed.
 * The parent reads the pipe to its end, then reaps the child and turns that status into a
 * BoundedRun outcome. Sanitizer builds report the bound as unavailable.
 */
#include "editor/AddressSpaceBound.h"

#include "SanitizedBuild.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


namespace VorqTest
{
namespace
{
    // Exit codes from the child: 0 means the work's text was written, 3 means a std::bad_alloc
    // (the parent maps it to outOfMemory), and 4 means any other failure, which stays failed with
    // the child's text as the reason.
    constexpr int outOfMemoryStatus = 3, threwStatus = 4;

    size_t currentAddressSpace()
    {
        // Total program size, from the first field of /proc/self/statm, in pages; it stays 0 when
        // the file cannot be opened or parsed, which makes the limit below only extraBytes.
        unsigned long pages = 0;
        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }
        return (size_t) pages * (size_t) sysconf (_SC_PAGESIZE);
    }

    void writeAll (int fd, const std::string& text)
    {
        for (size_t done = 0; done < text.size();)
        {
            const auto written = ::write (fd, text.data() + done, text.size() - done);
            if (written <= 0)
                return;
            done += (size_t) written;
        }
    }

    // Runs after the fork, so the limit counts the child's own mappings. _exit ends the child
    // without running atexit handlers or flushing stdio buffers inherited from the parent.
    [[noreturn]] void runChild (int fd, size_t extraBytes, const std::function<std::string()>& work)
    {
        // Example: 50,000 pages of 4096 bytes plus 256 MiB gives 204,800,000 + 268,435,456 =
        // 473,235,456 bytes for both the soft and the hard limit.
        const auto limit = (rlim_t) (currentAddressSpace() + extraBytes);
        const rlimit bound { limit, limit };
        if (setrlimit (RLIMIT_AS, &bound) != 0)
        {
            writeAll (fd, "setrlimit failed");
            _exit (threwStatus);
        }
        try
        {
            writeAll (fd, work());
            _exit (0);
        }
        catch (const std::bad_alloc&)
        {
            // Nothing is written here: the status alone tells the parent that memory ran out.
            _exit (outOfMemoryStatus);
        }
        catch (...)
        {
            writeAll (fd, "threw an exception");
            _exit (threwStatus);
        }
    }
}

bool addressSpaceBoundIsAvailable()
{
   #if VORQ_TEST_SANITIZED
    return false;
   #else
    return true;
   #endif
}

BoundedRun runWithinAddressSpace (size_t extraBytes, const std::function<std::string()>& work)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return { BoundedRun::Outcome::failed, "no pipe" };

    const auto child = fork();
    if (child < 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        return { BoundedRun::Outcome::failed, "no fork" };
    }
    if (child == 0)
    {
        close (pipeEnds[0]);
        runChild (pipeEnds[1], extraBytes, work);
    }

    // The parent must close its write end first, or read would never see end of file. Reading
    // everything before waiting also keeps a child with more than a pipe's worth of text from
    // blocking on write.
    close (pipeEnds[1]);
    BoundedRun result;
    char buffer[4096];
    for (ssize_t got; (got = ::read (pipeEnds[0], buffer, sizeof (buffer))) != 0;)
    {
        if (got < 0)
            break;
        result.output.append (buffer, (size_t) got);
    }
    close (pipeEnds[0]);

    int status = 0;
    // Retried when a signal interrupts the wait; any other error gives up with the outcome failed.
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return { BoundedRun::Outcome::failed, "lost the child" };
    // Status 4, any other exit code and a signal all keep the default failed outcome; a signal is
    // also noted after whatever text arrived.
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        result.outcome = BoundedRun::Outcome::finished;
    else if (WIFEXITED (status) && WEXITSTATUS (status) == outOfMemoryStatus)
        result.outcome = BoundedRun::Outcome::outOfMemory;
    else if (WIFSIGNALED (status))
        result.output += " (killed by signal " + std::to_string (WTERMSIG (status)) + ")";
    return result;
}

} // namespace VorqTest
