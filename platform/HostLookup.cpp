#include "platform/HostLookup.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Vorq::Platform
{
namespace
{
    // getent prints three short lines an address: more than this is no answer of it.
    constexpr std::size_t maxAnswerBytes = 64 * 1024;
    constexpr std::size_t maxAddresses = 16;

    bool isNumericAddress (const std::string& text)
    {
        unsigned char binary[16];
        return inet_pton (AF_INET, text.c_str(), binary) == 1 || inet_pton (AF_INET6, text.c_str(), binary) == 1;
    }

    // Dot-separated labels of letters, digits, hyphens and underscores; no
    // empty label but a final one (a name ending in a dot), none starting
    // with a hyphen, so the name can never read as an option.
    bool isHostName (const std::string& name)
    {
        if (name.empty() || name.size() > 253)
            return false;
        std::size_t labelLength = 0;
        for (const char c : name)
        {
            if (c == '.')
            {
                if (labelLength == 0)
                    return false;
                labelLength = 0;
                continue;
            }
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                              || c == '_' || (c == '-' && labelLength > 0);
            if (! allowed || ++labelLength > 63)
                return false;
        }
        return true;
    }

    // A fixed place first, so that a host's odd PATH does not choose the program.
    std::string findGetent()
    {
        for (const char* path : { "/usr/bin/getent", "/bin/getent" })
            if (access (path, X_OK) == 0)
                return path;
        return findProgram ("getent").getFullPathName().toStdString();
    }

    // "getent ahosts" prints each address three times, "<address> STREAM <name>"
    // first, then DGRAM and RAW lines: the STREAM lines, each address once.
    std::vector<std::string> addressesIn (std::string_view answer)
    {
        std::vector<std::string> addresses;
        while (! answer.empty() && addresses.size() < maxAddresses)
        {
            const auto lineEnd = std::min (answer.find ('\n'), answer.size());
            const auto line = answer.substr (0, lineEnd);
            answer.remove_prefix (std::min (lineEnd + 1, answer.size()));

            const auto addressEnd = line.find_first_of (" \t");
            const auto kindStart = line.find_first_not_of (" \t", addressEnd);
            if (addressEnd == std::string_view::npos || kindStart == std::string_view::npos
                || line.substr (kindStart, 6) != "STREAM")
                continue;
            std::string address (line.substr (0, addressEnd));
            if (isNumericAddress (address) && std::find (addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.push_back (std::move (address));
        }
        return addresses;
    }

    // One getent process whose standard output is the read end of a pipe.
    class LookupProcess
    {
    public:
        LookupProcess (const std::string& program, const std::string& hostName)
        {
            int ends[2];
            if (pipe2 (ends, O_CLOEXEC) != 0)
                return;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
            posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            // The host's descriptors (sockets, project files) stay with the host.
            posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

            // Whatever the host blocks or ignores does not hold for the lookup.
            posix_spawnattr_t attributes;
            posix_spawnattr_init (&attributes);
            sigset_t none, defaults;
            sigemptyset (&none);
            sigemptyset (&defaults);
            sigaddset (&defaults, SIGPIPE);
            posix_spawnattr_setsigmask (&attributes, &none);
            posix_spawnattr_setsigdefault (&attributes, &defaults);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

            std::string name0 = "getent", database = "ahosts", endOfOptions = "--", key = hostName;
            char* const argv[] = { name0.data(), database.data(), endOfOptions.data(), key.data(), nullptr };
            const int failed = posix_spawn (&pid, program.c_str(), &actions, &attributes, argv, environ);
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&actions);

            close (ends[1]);
            if (failed != 0)
            {
                pid = -1;
                close (ends[0]);
                return;
            }
            output = ends[0];
           #ifdef SYS_pidfd_open
            pidFd = (int) syscall (SYS_pidfd_open, pid, 0);
           #endif
        }

        ~LookupProcess()
        {
            if (output >= 0)
                close (output);
            if (pid > 0)
            {
                stop();
                int status = 0;
                while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            }
            if (pidFd >= 0)
                close (pidFd);
        }

        bool started() const noexcept { return pid > 0; }

        // Reads the child's whole answer, unless stop is raised or the time-out
        // passes first; nothing then.
        std::optional<std::string> readAnswer (std::chrono::milliseconds timeout, const StopSignal& stopSignal)
        {
            std::string answer;
            const auto deadline = std::chrono::steady_clock::now() + std::min (timeout, std::chrono::milliseconds (86400000));
            while (! stopSignal.isRaised())
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
                if (left <= 0)
                    return {};
                // A negative descriptor is left out by poll; the flag is then
                // seen at the end of the slice.
                pollfd entries[2] { { output, POLLIN, 0 }, { stopSignal.descriptor(), POLLIN, 0 } };
                const int ready = poll (entries, 2, (int) std::min<long long> (left, stopSignal.checkInterval().count()));
                if (ready < 0 && errno != EINTR)
                    return {};
                if (ready <= 0 || entries[0].revents == 0)
                    continue;

                char chunk[4096];
                const auto got = read (output, chunk, sizeof (chunk));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got == 0)
                {
                    exited = true;
                    return answer;
                }
                if (got < 0 || answer.size() + (std::size_t) got > maxAnswerBytes)
                    return {};
                answer.append (chunk, (std::size_t) got);
            }
            return {};
        }

    private:
        // Through the pidfd when there is one: a host that reaps every child
        // (or ignores SIGCHLD) may have reaped this one, and its pid may then
        // name another process. Without a pidfd, only while its output has not
        // ended: a child that still holds its end has hardly exited.
        void stop()
        {
           #ifdef SYS_pidfd_send_signal
            if (pidFd >= 0)
            {
                syscall (SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
                return;
            }
           #endif
            if (! exited)
                kill (pid, SIGKILL);
        }

        pid_t pid = -1;
        int pidFd = -1;
        int output = -1;
        bool exited = false;
    };
} // namespace

std::vector<std::string> lookUpHostAddresses (const std::string& hostName, std::chrono::milliseconds timeout,
                                              const StopSignal& stop)
{
    if (isNumericAddress (hostName))
        return { hostName };
    if (! isHostName (hostName) || stop.isRaised())
        return {};

    const auto program = findGetent();
    if (program.empty())
        return {};
    LookupProcess lookup (program, hostName);
    if (! lookup.started())
        return {};
    if (const auto answer = lookup.readAnswer (timeout, stop))
        return addressesIn (*answer);
    return {};
}

} // namespace Vorq::Platform
