/*
 * Tests launching outside programs: launchDetached passes each argument whole, returns without
 * waiting, and leaves no child behind. The launched program gets only descriptors 0–2 under each
 * descriptor-sweep method, programs that cannot start report false, and the desktop opener refuses
 * text that looks like an option. Each test gets a fresh temporary folder, and TearDown restores
 * the close_range sweep so a test that changed it does not affect later ones.
 */
#include "platform/Platform.h"
#include "OwnProcesses.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace Vorq;
using VorqTest::childrenOfThisProcess;

// Waits for something a launched program does; a program that never does it fails the test.
template <typename Condition>
bool eventually (Condition condition)
{
    // 1000 polls 10 ms apart allow about 10 s.
    for (int i = 0; i < 1000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

struct DetachedLaunch : ::testing::Test
{
    juce::File folder;

    void SetUp() override
    {
        folder = VorqTest::createFreshTemporaryFolder ("vorq-launch");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override
    {
        Platform::setFirstDescriptorSweepForTesting (Platform::DescriptorSweep::closeRange);
        folder.deleteRecursively();
    }
};

// If a shell took part, the name would split into extra files (injected, substituted). A single
// file with exactly this name shows the argument reached touch unsplit.
TEST_F (DetachedLaunch, ArgumentsArriveWhole)
{
    const auto touch = Platform::findProgram ("touch");
    ASSERT_TRUE (touch.existsAsFile());

    // A shell would split this at the spaces and semicolon and run the substitution.
    const juce::String name ("a b;touch injected$(touch substituted)'\"&`x`.txt");
    ASSERT_TRUE (Platform::launchDetached (touch, { folder.getChildFile (name).getFullPathName() }));
    ASSERT_TRUE (eventually ([&] { return folder.getChildFile (name).existsAsFile(); }));

    // Lists this folder only, not subfolders; any file a shell created would make the count above
    // 1.
    const auto files = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), name);
}

TEST_F (DetachedLaunch, ReturnsWhileTheProgramRunsAndLeavesNoChild)
{
    const auto cat = Platform::findProgram ("cat");
    ASSERT_TRUE (cat.existsAsFile());
    const auto fifo = folder.getChildFile ("gate");
    // cat opens the FIFO for reading, and that open blocks until a writer appears, so cat is still
    // running when launchDetached returns.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // cat blocks on the gate until someone writes: a launcher that waited for
    // the program would never get here.
    ASSERT_TRUE (Platform::launchDetached (cat, { fifo.getFullPathName() }));
    EXPECT_TRUE (childrenOfThisProcess().empty());

    int writer = -1;
    ASSERT_TRUE (eventually ([&]
    {
        // A non-blocking write open of a FIFO fails until a reader has it open, so this loop waits
        // for cat to start reading.
        writer = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    })) << "the program never opened the gate";
    EXPECT_EQ (write (writer, "done\n", 5), 5);
    close (writer);
}

TEST_F (DetachedLaunch, TheProgramGetsTheStandardStreamsOnly)
{
    const auto lister = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("VorqDescriptorLister");
    ASSERT_TRUE (lister.existsAsFile());

    // Descriptors a host leaves inheritable: a file, at a number of its own
    // too, and both ends of a pipe.
    const int file = open ("/dev/null", O_RDONLY);
    ASSERT_GE (file, 0);
    // A second copy of the file at descriptor 77, a number well above the usual ones.
    ASSERT_EQ (dup2 (file, 77), 77);
    int pipeEnds[2];
    ASSERT_EQ (pipe (pipeEnds), 0);

    // close_range first, then each fallback as if the ways before it had failed.
    using Sweep = Platform::DescriptorSweep;
    // Each sweep must leave only 0, 1 and 2 open in the launched program, even though this process
    // holds the file, descriptor 77 and both pipe ends.
    for (const auto sweep : { Sweep::closeRange, Sweep::listedDescriptors, Sweep::everyNumber })
    {
        Platform::setFirstDescriptorSweepForTesting (sweep);
        // Each sweep writes its own file, so a list left by an earlier sweep is never read again.
        const auto listed = folder.getChildFile ("descriptors-" + juce::String ((int) sweep));
        ASSERT_TRUE (Platform::launchDetached (lister, { listed.getFullPathName() }));
        ASSERT_TRUE (eventually ([&] { return listed.existsAsFile(); })) << "sweep " << (int) sweep;
        const auto descriptors = juce::StringArray::fromLines (listed.loadFileAsString().trim());
        EXPECT_EQ (descriptors, juce::StringArray ({ "0", "1", "2" }))
            << "sweep " << (int) sweep << ": " << descriptors.joinIntoString (" ");
    }

    for (const int fd : { file, 77, pipeEnds[0], pipeEnds[1] })
        close (fd);
}

// An empty File, a missing path and a non-executable text file all return false and leave no child
// process.
TEST_F (DetachedLaunch, WhatCannotStartReportsFalse)
{
    EXPECT_FALSE (Platform::launchDetached (juce::File(), {}));
    EXPECT_FALSE (Platform::launchDetached (folder.getChildFile ("missing"), { "x" }));
    const auto notExecutable = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (notExecutable.replaceWithText ("echo no"));
    EXPECT_FALSE (Platform::launchDetached (notExecutable, {}));
    EXPECT_TRUE (childrenOfThisProcess().empty());
    EXPECT_EQ (Platform::findProgram ("vorq-no-such-program"), juce::File());
}

TEST_F (DetachedLaunch, DesktopOpenerRefusesOptionLikeText)
{
    std::vector<juce::String> opened;
    Platform::setDesktopOpenerForTesting ([&] (const juce::String& target) { opened.push_back (target); return true; });
    EXPECT_FALSE (Platform::openWithDesktop (""));
    EXPECT_FALSE (Platform::openWithDesktop ("--version"));
    EXPECT_FALSE (Platform::openWithDesktop ("-x"));
    EXPECT_TRUE (Platform::openWithDesktop ("/tmp/folder with space"));
    Platform::setDesktopOpenerForTesting (VorqTest::inertDesktopOpener());
    EXPECT_EQ (opened, std::vector<juce::String> { "/tmp/folder with space" });
}

} // namespace
