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

// Hands a file, folder or web address to the desktop's opener; false when it
// could not be started. Never waits for the opened program.
bool openWithDesktop (const juce::String& fileOrUrl);

// Test seams. An empty folder or an empty function restores the default.
void setUserApplicationDataFolderForTesting (const juce::File& folder);
void setDesktopOpenerForTesting (std::function<bool (const juce::String&)> opener);

} // namespace Vorq::Platform
