/*
 * Handles the page's general requests: a greeting, draining the backend log, the sidebar setting
 * guarded by the processor's page-state mutex, opening http or https links and revealing the user
 * presets folder. Link and folder requests go to the desktop through Platform.
 */
#include "editor/natives/GeneralFunctions.h"

#include "core/VorqAudioProcessor.h"
#include "platform/Platform.h"

namespace Vorq
{

juce::var sayHello (VorqAudioProcessor&, const juce::Array<juce::var>& args)
{
    // An empty list reads as void, so the reply is then "Hello " with nothing after it.
    return "Hello " + args[0].toString();
}

juce::var getBackendLogs (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    juce::Array<juce::var> lines;
    for (const auto& line : processor.getAndClearBackendLogs())
        lines.add (line);
    return lines;
}

juce::var getModulationSidebarCollapsed (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // The setting is read under the same mutex the setter takes.
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    return processor.modulationSidebarCollapsed;
}

juce::var setModulationSidebarCollapsed (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (! args.isEmpty())
    {
        const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
        processor.modulationSidebarCollapsed = (bool) args[0];
    }
    return {};
}

bool isWebAddress (const juce::String& text)
{
    for (const juce::String scheme : { "http://", "https://" })
    {
        if (text.startsWithIgnoreCase (scheme) && text.length() > scheme.length())
        {
            // Control characters never belong in an address.
            for (const auto c : text)
                if (c < 0x20 || c == 0x7f)
                    return false;
            return true;
        }
    }
    return false;
}

juce::var openUrlInBrowser (VorqAudioProcessor&, const juce::Array<juce::var>& args)
{
    // An empty list reads void here, so it is refused like any value that is not a string.
    if (! args[0].isString())
        return false;

    const auto text = args[0].toString();
    if (! isWebAddress (text))
        return false;

    // A launch that fails is not reported: the request was made.
    Platform::openWithDesktop (text);
    return true;
}

juce::var revealUserPresetsFolder (VorqAudioProcessor&, const juce::Array<juce::var>&)
{
    const auto folder = PresetManager::getUserPresetsFolder();
    // A default File means no folder is known; nothing is opened, yet the reply is still true.
    if (folder != juce::File())
    {
        if (! folder.exists())
            folder.createDirectory();
        // Only a folder is handed to the desktop: a file at that path would be opened, not revealed.
        if (folder.isDirectory())
            Platform::openWithDesktop (folder.getFullPathName());
    }
    return true;
}

} // namespace Vorq
