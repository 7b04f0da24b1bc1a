#include "HostFixture.h"

#include "BoundedChild.h"

#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{

// Runs VorqUnloadHost on the bundle with the given configuration folder and
// option. The load and the teardown take well under a second; the bound only
// turns a hang into a failure.
Vorq::BoundedChild::Ending runUnloadHost (const juce::File& configHome, const juce::String& option = {})
{
    const auto host = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("VorqUnloadHost");
    juce::StringArray command { host.getFullPathName(), HostFixture::bundle().getFullPathName() };
    if (option.isNotEmpty())
        command.add (option);
    return Vorq::BoundedChild::run (command, std::chrono::seconds (60), { "XDG_CONFIG_HOME=" + configHome.getFullPathName() });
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

        const auto ending = runUnloadHost (configHome, c.isReport ? "--wait-for-upload" : "");
        EXPECT_TRUE (ending.clean()) << c.what << ": the host " << ending.describe() << ":\n" << ending.output;

        struct stat after {};
        EXPECT_EQ (lstat (at.getFullPathName().toRawUTF8(), &after), 0) << c.what << " is gone";
        EXPECT_EQ (after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what;
        EXPECT_EQ (after.st_ino, before.st_ino) << c.what;
    }
    EXPECT_EQ (secret.loadFileAsString(), "not for the service");
}

// A user whose resolver is dead removes the plug-in while a report waits to be
// sent to the service's own address, a host name: the child host removes the
// module once its lookup of that name has reached a name server that never
// answers, and must be done within seconds, where the resolver takes minutes.
TEST (CrashReportUnload, TheHostEndsAtOnceWhileTheServiceNameIsLookedUpWithADeadResolver)
{
    juce::TemporaryFile scratch;
    const auto report = scratch.getFile().getChildFile ("Vorq").getChildFile ("crash_report.json");
    ASSERT_TRUE (report.getParentDirectory().createDirectory());
    ASSERT_TRUE (report.replaceWithText ("{\r\n  \"exceptionType\": \"ACCESS_VIOLATION\"\r\n}\r\n"));

    const auto ending = runUnloadHost (scratch.getFile(), "--dead-resolver");
    if (ending.started && ! ending.hung && WIFEXITED (ending.status) && WEXITSTATUS (ending.status) == 77)
        GTEST_SKIP() << ending.output;
    EXPECT_TRUE (ending.clean()) << "the host " << ending.describe() << ":\n" << ending.output;
    // Not sent, so kept for a later load.
    EXPECT_TRUE (report.existsAsFile());
}

} // namespace
