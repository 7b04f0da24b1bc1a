#include "platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Vorq::Platform
{
namespace
{
    // Between fork and exec only async-signal-safe calls: everything the child
    // needs is prepared before the first fork.
    [[noreturn]] void execDetached (const char* path, char* const* argv, int errorPipe)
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

        // The host's descriptors (sockets, project files) stay with the host.
        close_range (STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC);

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
            execDetached (argv[0], argv.data(), errorPipe[1]);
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

} // namespace Vorq::Platform
