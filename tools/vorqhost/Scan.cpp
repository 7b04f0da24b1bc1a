#include "Scan.h"

#include "PluginWindow.h"

#include <dlfcn.h>
#include <iostream>
#include <map>
#include <optional>

namespace VorqHost
{

namespace
{
    bool isLoaded (const juce::File& module)
    {
        auto* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose (handle);   // drops only the reference taken here
        return true;
    }

    // This process's threads by id, with their names.
    std::map<int, juce::String> threadNames()
    {
        std::map<int, juce::String> names;
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                              juce::File::findDirectories))
            names[task.getFile().getFileName().getIntValue()] = task.getFile().getChildFile ("comm").loadFileAsString().trim();
        return names;
    }

    juce::String threadsNotIn (const std::map<int, juce::String>& before)
    {
        juce::StringArray added;
        for (const auto& [id, name] : threadNames())
            if (before.count (id) == 0)
                added.add ("\"" + name + "\"");
        return added.joinIntoString (", ");
    }

    // Runs the message loop until a message posted now has been delivered;
    // false when that took longer than boundMs.
    bool messageLoopAnswers (int boundMs)
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;
        while (! *delivered && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return *delivered;
    }

    // One cycle; an empty string when the host came through it as it was.
    juce::String scanOnce (const juce::File& bundle, double staySeconds)
    {
        const auto module = moduleFileOfBundle (bundle);
        const auto threadsBefore = threadNames();
        const auto start = juce::Time::getMillisecondCounter();

        juce::String error;
        auto hosted = HostedPlugin::load (bundle, error);
        if (hosted == nullptr)
            return "cannot load: " + error;
        if (! isLoaded (module))
            return "the module is not loaded from " + module.getFullPathName();
        const auto hasEditor = hosted->instance().hasEditor();
        hosted.reset();
        // The module's exit function has run; the file stays mapped while the
        // module holds symbols that the dynamic loader made unique process-wide.
        const auto stillMapped = isLoaded (module);
        const auto unloaded = juce::Time::getMillisecondCounter();

        // A thread the module started that outlives it runs in unmapped code
        // sooner or later; the bound is far beyond what ending one takes.
        const auto stayUntil = unloaded + (juce::uint32) (staySeconds * 1000.0);
        const auto threadBound = juce::jmax (stayUntil, unloaded + 10000u);
        std::optional<juce::uint32> threadsEnded;
        for (;;)
        {
            if (! messageLoopAnswers (2000))
                return "the message loop stopped answering";
            const auto now = juce::Time::getMillisecondCounter();
            if (! threadsEnded.has_value() && threadNames().size() <= threadsBefore.size())
                threadsEnded = now;
            if (threadsEnded.has_value() && now >= stayUntil)
                break;
            if (! threadsEnded.has_value() && now >= threadBound)
                return "threads the load started still run " + juce::String (now - unloaded) + " ms after the unload: "
                       + threadsNotIn (threadsBefore);
            juce::Thread::sleep (20);
        }

        std::cout << "editor " << (hasEditor ? "yes" : "no") << ", unloaded after " << unloaded - start << " ms (file "
                  << (stillMapped ? "still" : "no longer") << " mapped), its threads ended " << *threadsEnded - unloaded
                  << " ms later, the host answered for " << juce::Time::getMillisecondCounter() - unloaded << " ms"
                  << std::endl;
        return {};
    }
}

int runScan (const juce::File& bundle, int times, double staySeconds)
{
    for (int i = 0; i < times; ++i)
    {
        std::cout << "scan " << i + 1 << ": " << std::flush;
        if (const auto failure = scanOnce (bundle, staySeconds); failure.isNotEmpty())
        {
            std::cout << "FAILED: " << failure << std::endl;
            return 1;
        }
    }
    return 0;
}

} // namespace VorqHost
