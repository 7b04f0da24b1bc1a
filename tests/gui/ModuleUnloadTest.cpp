#include "WindowTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Headless scanners and validators load the module, ask for its editor (which
// makes one and releases it at once) and destroy the instance, with which the
// module shuts down and is closed; then they go on with their own work. Whatever the module started
// in the host must have ended by then: a thread left running in code that was
// unmapped kills the host a moment later.
namespace
{

using namespace VorqGuiTest;

struct ChildResult
{
    int status = 0;
    juce::String output;
};

// Runs the console host with these arguments, its output in a file, and waits
// up to boundMs for it to end (then kills it).
ChildResult runHost (const juce::StringArray& arguments, int boundMs)
{
    const juce::TemporaryFile log;
    const auto host = environmentFolder ("VORQ_HOST_TOOL").getFullPathName();
    std::vector<std::string> strings { host.toStdString() };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFile().getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const auto spawned = posix_spawn (&pid, host.toRawUTF8(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return { 127 << 8, "cannot start " + host + ": " + juce::String (strerror (spawned)) };   // as a shell says it

    ChildResult result;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
    while (waitpid (pid, &result.status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &result.status, 0);
            result.output = "(killed after " + juce::String (boundMs) + " ms)\n";
            break;
        }
        juce::Thread::sleep (20);
    }
    result.output += log.getFile().loadFileAsString();
    return result;
}

bool exitedNormally (int status) { return WIFEXITED (status) && WEXITSTATUS (status) == 0; }

juce::String describeEnd (int status)
{
    if (WIFSIGNALED (status))
        return "died of " + juce::String (strsignal (WTERMSIG (status)));
    return "exited with " + juce::String (WEXITSTATUS (status));
}

// Each child is a fresh host, as a scanner starts one per module; it loads and
// unloads the module twice, so a second load follows an unload too.
TEST (HeadlessHost, UnloadingAfterAnEditorWithoutADisplayLeavesTheHostRunning)
{
    ASSERT_EQ (getenv ("DISPLAY"), nullptr) << "this check runs without DISPLAY";
    const auto bundle = environmentFolder ("VORQ_BUNDLE").getFullPathName();
    for (int host = 0; host < 3; ++host)
    {
        const auto result = runHost ({ "scan", bundle, "--times", "2", "--stay", "1" }, 60000);
        EXPECT_TRUE (exitedNormally (result.status))
            << "host " << host + 1 << " " << describeEnd (result.status) << ":\n" << result.output;
    }
}

} // namespace
