#include "HostFixture.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// How a child host ended: its exit status, or the signal it died of, or
// that it had to be killed after the watchdog's bound.
struct Ending
{
    int exitStatus = -1;
    int signal = 0;
    bool hung = false;

    bool clean() const { return ! hung && signal == 0 && exitStatus == 0; }
};

std::ostream& operator<< (std::ostream& out, const Ending& ending)
{
    if (ending.hung)
        return out << "hung";
    if (ending.signal != 0)
        return out << "died of signal " << ending.signal << " (" << strsignal (ending.signal) << ")";
    return out << "exited with " << ending.exitStatus;
}

// Runs VorqUnloadHost on the bundle with the given configuration folder.
Ending runUnloadHost (const juce::File& configHome, bool waitForUpload)
{
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("VorqUnloadHost");
    std::vector<std::string> text { host.getFullPathName().toStdString(), HostFixture::bundle().getFullPathName().toStdString() };
    if (waitForUpload)
        text.emplace_back ("--wait-for-upload");
    std::vector<char*> argv;
    for (auto& argument : text)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    std::vector<std::string> environment { "XDG_CONFIG_HOME=" + configHome.getFullPathName().toStdString() };
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! std::string_view (*entry).starts_with ("XDG_CONFIG_HOME="))
            environment.emplace_back (*entry);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    Ending ending;
    pid_t child = 0;
    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return ending;

    // The load and the teardown take well under a second; the bound only
    // turns a hang into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            ending.hung = true;
            return ending;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    if (WIFSIGNALED (status))
        ending.signal = WTERMSIG (status);
    else if (WIFEXITED (status))
        ending.exitStatus = WEXITSTATUS (status);
    return ending;
}

// A host that loads the module and removes it again must end cleanly, and
// leave alone whatever it found at the crash report's path, when that is no
// report (nothing of the module may block on it) or when the report service
// never answers (the unload cancels the upload).
TEST (CrashReportUnload, TheHostEndsCleanlyWhateverLiesAtTheReportPathAndHoweverSilentTheService)
{
    juce::TemporaryFile scratch;
    ASSERT_TRUE (scratch.getFile().createDirectory());
    const auto secret = scratch.getFile().getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("not for the service"));

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        bool isReport;
    };
    const Case cases[] {
        { "pipe", [] (const juce::File& at) { return mkfifo (at.getFullPathName().toRawUTF8(), 0644) == 0; }, false },
        { "device", [] (const juce::File& at)
          { return mknod (at.getFullPathName().toRawUTF8(), S_IFCHR | 0644, makedev (1, 3)) == 0; }, false },
        { "link to a device", [] (const juce::File& at) { return juce::File ("/dev/null").createSymbolicLink (at, true); }, false },
        { "link to a file", [&] (const juce::File& at) { return secret.createSymbolicLink (at, true); }, false },
        { "folder", [] (const juce::File& at) { return at.createDirectory(); }, false },
        { "report sent to a silent service", [] (const juce::File& at)
          { return at.replaceWithText ("{\r\n  \"exceptionType\": \"ACCESS_VIOLATION\"\r\n}\r\n"); }, true },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        const auto configHome = scratch.getFile().getChildFile ("config-" + juce::String (index++));
        const auto at = configHome.getChildFile ("Vorq").getChildFile ("crash_report.json");
        ASSERT_TRUE (at.getParentDirectory().createDirectory());
        if (! c.make (at))
        {
            // Only a device may be out of reach: making one needs a privilege.
            const auto error = errno;
            EXPECT_TRUE (error == EPERM && std::string (c.what) == "device") << c.what << ": " << strerror (error);
            std::cout << "no " << c.what << " made here: " << strerror (error) << "\n";
            continue;
        }
        struct stat before {};
        ASSERT_EQ (lstat (at.getFullPathName().toRawUTF8(), &before), 0);

        const auto ending = runUnloadHost (configHome, c.isReport);
        EXPECT_TRUE (ending.clean()) << c.what << ": the host " << ending;

        struct stat after {};
        EXPECT_EQ (lstat (at.getFullPathName().toRawUTF8(), &after), 0) << c.what << " is gone";
        EXPECT_EQ (after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what;
        EXPECT_EQ (after.st_ino, before.st_ino) << c.what;
    }
    EXPECT_EQ (secret.loadFileAsString(), "not for the service");
}

} // namespace
