#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// What this test process has running beside it: its threads and what they
// wait in, and the child processes the kernel still knows (running or not
// yet reaped).
namespace VorqTest
{

inline std::vector<int> childrenOfThisProcess()
{
    std::vector<int> children;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // The parent id is the second field after the parenthesised name.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (fields.size() > 2 && fields[2].getIntValue() == (int) getpid())
            children.push_back (pid);
    }
    return children;
}

inline int threadsOfThisProcess()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// A joined thread leaves the list a moment after its join has returned: true
// once at most that many threads are left, false when more stay for seconds.
inline bool threadsComeBackTo (int count)
{
    for (int i = 0; i < 300; ++i)
    {
        if (threadsOfThisProcess() <= count)
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}

// The calling thread's id, as /proc/self/task names it.
inline int currentThreadId()
{
    return (int) syscall (SYS_gettid);
}

// Waits up to the bound for the thread to sleep in poll(2) with a time-out of
// a minute or more: then nothing but a descriptor it watches can end its wait
// soon. The thread's id may still be 0 (not yet told); false when it never
// got there.
inline bool threadComesToALongPoll (const std::atomic<int>& thread, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;)
    {
        // "<number> <fds> <count> <time-out> ..." while in a call, the numbers after the first in hex.
        std::ifstream file ("/proc/self/task/" + std::to_string (thread.load()) + "/syscall");
        std::string number, descriptors, count, timeout;
        file >> number >> descriptors >> count >> timeout;
        if (number == std::to_string (SYS_poll) && timeout.rfind ("0x", 0) == 0
            && std::stoull (timeout, nullptr, 16) >= 60000)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

} // namespace VorqTest
