#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include <unistd.h>

// What this test process has running beside it: its threads, and the child
// processes the kernel still knows (running or not yet reaped).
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

} // namespace VorqTest
