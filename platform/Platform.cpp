#include "platform/Platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace Vorq::Platform
{
namespace
{
    std::mutex overridesMutex;
    juce::File applicationDataOverride;
    std::function<bool (const juce::String&)> desktopOpenerOverride;
}

juce::File getUserApplicationDataFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overridesMutex);
        if (applicationDataOverride != juce::File())
            return applicationDataOverride;
    }
    // JUCE looks XDG_CONFIG_HOME up only in user-dirs.dirs, not in the
    // environment, where the XDG rules put it; an absolute path there wins.
    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (configHome));
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::String getTemporaryFolderPath()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    if (folder == juce::File())
        return {};
    return folder.getFullPathName().trimCharactersAtEnd ("/") + "/";
}

juce::File getCurrentModuleFile()
{
    // The module that holds this very function: the address names its mapping.
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&getCurrentModuleFile), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const juce::String path (juce::CharPointer_UTF8 (info.dli_fname));
    if (! juce::File::isAbsolutePath (path))
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return juce::File (path);
}

bool openWithDesktop (const juce::String& fileOrUrl)
{
    std::function<bool (const juce::String&)> opener;
    {
        const std::lock_guard<std::mutex> lock (overridesMutex);
        opener = desktopOpenerOverride;
    }
    if (opener)
        return opener (fileOrUrl);

    // xdg-open forks and returns; the child is not waited for beyond its start.
    juce::ChildProcess launcher;
    return launcher.start (juce::StringArray { "xdg-open", fileOrUrl }, 0);
}

void setUserApplicationDataFolderForTesting (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (overridesMutex);
    applicationDataOverride = folder;
}

void setDesktopOpenerForTesting (std::function<bool (const juce::String&)> opener)
{
    const std::lock_guard<std::mutex> lock (overridesMutex);
    desktopOpenerOverride = std::move (opener);
}

} // namespace Vorq::Platform
