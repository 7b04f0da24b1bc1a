#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The few operating-system services the plug-in needs beyond JUCE: where the
// user's files live and how to hand something to the desktop. Depends on
// nothing of ours. Tests redirect every folder to a temporary one and replace
// the desktop opener, so no test touches the real home folder or desktop.
namespace Vorq::Platform
{

// The user's application-data folder (XDG: $XDG_CONFIG_HOME, else ~/.config),
// not created. An empty juce::File when it cannot be told.
juce::File getUserApplicationDataFolder();

// The system's temporary folder, as a path ending in a separator, or empty.
juce::String getTemporaryFolderPath();

// The file of the loaded module that holds this code (the plug-in's .so, or the
// executable when linked in statically). An empty juce::File when it cannot be told.
juce::File getCurrentModuleFile();

// Hands a file, folder or web address to the desktop's opener (xdg-open) as
// one argument, without a shell; false when it could not be started, or when
// the text is empty or starts with a dash. Never waits for the opened program.
bool openWithDesktop (const juce::String& fileOrUrl);

// Starts a program with these arguments, without a shell, detached from the
// caller: its own session, standard streams on /dev/null, the caller's other
// descriptors closed. Waits only until the program has started and leaves no
// child to reap. False when it could not be started.
bool launchDetached (const juce::File& program, const juce::StringArray& arguments);

// The first executable of that name in the folders of PATH, or an empty juce::File.
juce::File findProgram (const juce::String& name);

// How a launch keeps the caller's descriptors from the program, tried in this
// order until one works: close_range, the list in /proc/self/fd, every number
// up to the descriptor limit.
enum class DescriptorSweep
{
    closeRange,
    listedDescriptors,
    everyNumber
};

// Test seams. An empty folder or an empty function restores the default.
void setUserApplicationDataFolderForTesting (const juce::File& folder);
void setDesktopOpenerForTesting (std::function<bool (const juce::String&)> opener);
// Launches start with that way, as if the ways before it had failed.
void setFirstDescriptorSweepForTesting (DescriptorSweep first);

} // namespace Vorq::Platform
