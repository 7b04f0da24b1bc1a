#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

// Handlers of the page's general services: greeting, backend log, sidebar
// setting, links and the user presets folder. Message thread; each returns its reply.
juce::var sayHello (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getBackendLogs (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getModulationSidebarCollapsed (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setModulationSidebarCollapsed (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var openUrlInBrowser (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var revealUserPresetsFolder (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);

// True for text the browser may be asked to open: an http or https address.
// Other schemes (file:, javascript:, custom handlers) would let the page
// start programs or open local files through the desktop.
bool isWebAddress (const juce::String& text);

} // namespace Vorq
