#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Vorq::Platform
{
namespace
{
    std::atomic<DescriptorSweep> firstSweep { DescriptorSweep::closeRange };

    // Where /proc cannot be read either: every number up to the soft limit on
    // descriptors, capped so that a limit raised into the millions cannot keep
    // the caller waiting for the launch (about 10 ms for the cap).
    constexpr rlim_t maxDescriptorsSwept = 65536;

    // The kernel's record of a directory entry, as getdents64 returns it.
    struct DirectoryEntry
    {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };

    // Marks the descriptors /proc/self/fd lists, read with raw system calls
    // (opendir allocates, which a forked child of a threaded process must not).
    // False when the listing cannot be read to its end.
    bool markListedDescriptors() noexcept
    {
        const int listing = open ("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return false;

        alignas (8) char buffer[4096];
        bool complete = false;
        for (;;)
        {
            const long got = syscall (SYS_getdents64, listing, buffer, sizeof (buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                complete = got == 0;
                break;
            }
            for (long at = 0; at < got;)
            {
                const auto* entry = reinterpret_cast<const DirectoryEntry*> (buffer + at);
                at += entry->length;
                int fd = 0;
                bool number = entry->name[0] != '\0';
                for (const char* c = entry->name; number && *c != '\0'; ++c)
                {
                    number = *c >= '0' && *c <= '9' && fd < 100000000;
                    fd = fd * 10 + (*c - '0');
                }
                if (number && fd > STDERR_FILENO)
                    fcntl (fd, F_SETFD, FD_CLOEXEC);
            }
        }
        close (listing);
        return complete;
    }

    void markDescriptorsUpToLimit() noexcept
    {
        rlimit limit {};
        rlim_t end = maxDescriptorsSwept;
        if (getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < end)
            end = limit.rlim_cur;
        for (rlim_t fd = STDERR_FILENO + 1; fd < end; ++fd)
            fcntl ((int) fd, F_SETFD, FD_CLOEXEC);
    }

    // The host's descriptors (sockets, project files) stay with the host.
    // Marked close-on-exec rather than closed, so the error pipe still reports
    // a failed exec. close_range fails on kernels before 5.11 (for the flag)
    // or under a seccomp filter: then the listing, then every number.
    void markInheritedDescriptors (DescriptorSweep first) noexcept
    {
        if (first == DescriptorSweep::closeRange && close_range (STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
            return;
        if (first != DescriptorSweep::everyNumber && markListedDescriptors())
            return;
        markDescriptorsUpToLimit();
    }

    // Between fork and exec only async-signal-safe calls: everything the child
    // needs is prepared before the first fork.
    [[noreturn]] void execDetached (const char* path, char* const* argv, int errorPipe, DescriptorSweep sweep)
    {
        setsid();

        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);

        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction (signal, &defaultAction, nullptr);

        if (const int devNull = open ("/dev/null", O_RDWR); devNull >= 0)
        {
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            if (devNull > STDERR_FILENO)
                close (devNull);
        }

        markInheritedDescriptors (sweep);

        execve (path, argv, environ);

        const int error = errno;
        [[maybe_unused]] const auto written = write (errorPipe, &error, sizeof (error));
        _exit (127);
    }
} // namespace

bool launchDetached (const juce::File& program, const juce::StringArray& arguments)
{
    if (program == juce::File())
        return false;

    std::vector<std::string> storage;
    storage.push_back (program.getFullPathName().toStdString());
    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : storage)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    const auto sweep = firstSweep.load();

    // Closed in the launched program by exec; carries errno back when exec fails.
    int errorPipe[2];
    if (pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = fork();
    if (middle < 0)
    {
        close (errorPipe[0]);
        close (errorPipe[1]);
        return false;
    }

    if (middle == 0)
    {
        // The middle child exits at once, so the program is adopted by init
        // (or the session's subreaper) and never becomes our zombie.
        close (errorPipe[0]);
        const pid_t launched = fork();
        if (launched == 0)
            execDetached (argv[0], argv.data(), errorPipe[1], sweep);
        if (launched < 0)
        {
            const int error = errno;
            [[maybe_unused]] const auto written = write (errorPipe[1], &error, sizeof (error));
        }
        _exit (0);
    }

    close (errorPipe[1]);

    int status = 0;
    while (waitpid (middle, &status, 0) < 0 && errno == EINTR) {}

    // End of file once the program has been exec'd: the wait ends there, not
    // when the program does.
    int error = 0;
    ssize_t got = 0;
    do
        got = read (errorPipe[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);
    close (errorPipe[0]);

    return got == 0;
}

void setFirstDescriptorSweepForTesting (DescriptorSweep sweep)
{
    firstSweep = sweep;
}

} // namespace Vorq::Platform
