#include "platform/Platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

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
    // An argument starting with a dash would be read as an option of the opener.
    if (fileOrUrl.isEmpty() || fileOrUrl.startsWithChar ('-'))
        return false;

    std::function<bool (const juce::String&)> opener;
    {
        const std::lock_guard<std::mutex> lock (overridesMutex);
        opener = desktopOpenerOverride;
    }
    if (opener)
        return opener (fileOrUrl);

    return launchDetached (findProgram ("xdg-open"), { fileOrUrl });
}

juce::File findProgram (const juce::String& name)
{
    const auto* path = std::getenv ("PATH");
    const auto folders = juce::StringArray::fromTokens (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ":", {});
    for (const auto& folder : folders)
    {
        // Relative entries would depend on the host's working folder.
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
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
