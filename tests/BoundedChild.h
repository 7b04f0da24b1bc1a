/*
 * Starts a command with posix_spawn, sending its standard output and error to a temporary file. It
 * then polls every 10 ms for the child's exit until a deadline, and kills the child with SIGKILL
 * once the deadline passes. Ending records whether the child started, whether it hung, its wait
 * status and the captured output, and describe turns these into a message for a failing test.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Runs a program as a child process, as a fresh host would start, and waits
// for it within a bound: a child that hangs is killed and counts as a failure
// instead of holding the test run.
namespace Vorq::BoundedChild
{

struct Ending
{
    bool started = false;
    bool hung = false;
    int status = 0;
    juce::String output;    // its standard output and error

    // A death by signal, including the kill after the bound, is never clean.
    bool clean() const { return started && ! hung && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    juce::String describe() const
    {
        if (! started)
            return "could not start: " + output;
        // A hung child was killed with SIGKILL, so it is reported as hung before the signal branch
        // would name that kill.
        if (hung)
            return "hung";
        if (WIFSIGNALED (status))
            return "died of signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (strsignal (WTERMSIG (status))) + ")";
        return "exited with " + juce::String (WEXITSTATUS (status));
    }
};

// command: the program and its arguments. environment: NAME=value entries that
// replace the test's own entries of those names.
inline Ending run (const juce::StringArray& command, std::chrono::milliseconds bound,
                   const juce::StringArray& environment = {})
{
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    std::vector<std::string> entries;
    for (const auto& entry : environment)
        entries.push_back (entry.toStdString());
    const auto replaced = [&entries] (std::string_view entry)
    {
        for (const auto& own : entries)
            if (entry.substr (0, own.find ('=') + 1) == std::string_view (own).substr (0, own.find ('=') + 1))
                return true;
        return false;
    };
    // The given entries come first, followed by every entry of the test's own environment that
    // they do not replace.
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! replaced (*entry))
            entries.emplace_back (*entry);

    // The pointers point into the strings themselves, so arguments and entries must outlive the
    // spawn. The final nullptr ends each list, as exec requires.
    const auto pointers = [] (std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (auto& text : strings)
            result.push_back (text.data());
        result.push_back (nullptr);
        return result;
    };
    auto argv = pointers (arguments);
    auto envp = pointers (entries);

    const juce::TemporaryFile log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFile().getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Applied after the open, so standard error shares the log file with standard output.
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the command's first entry must be a path to the
    // program.
    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);

    Ending ending;
    if (spawned != 0)
    {
        ending.output = juce::String (argv[0]) + ": " + juce::String (strerror (spawned));
        return ending;
    }
    ending.started = true;

    const auto deadline = std::chrono::steady_clock::now() + bound;
    // A result of 0 means the child is still running; the child's pid or an error ends the loop.
    while (waitpid (pid, &ending.status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            // Reaps the killed child, so it leaves no zombie and status records the signal.
            waitpid (pid, &ending.status, 0);
            ending.hung = true;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // Read only once the child has ended, whether it exited or was killed.
    ending.output = log.getFile().loadFileAsString();
    return ending;
}

} // namespace Vorq::BoundedChild
