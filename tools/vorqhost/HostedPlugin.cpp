/*
 * Wraps one VST3 plug-in instance for the host tool. load creates the first plug-in class found in
 * a bundle, and the methods hand preparing, processing, parameters and state straight to that
 * instance. The free functions take apart and rebuild the state JUCE's VST3 host writes: binary
 * XML whose IComponent child holds the module's own binary XML state as base64 text. runBench
 * calls release before each prepare with a new block size.
 */
#include "HostedPlugin.h"

namespace VorqHost
{

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description)
    : plugin (std::move (instance)), desc (std::move (description))
{
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error,
                                                  double sampleRate, int blockSize)
{
    // Each failure sets error and returns an empty pointer.
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // Every plug-in class in the bundle lands in found; only the first is created and described.
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in class in " + bundle.getFullPathName();
        return {};
    }

    juce::AudioPluginFormatManager manager;
    // The manager owns the format it is given.
    manager.addFormat (new juce::VST3PluginFormat());
    auto instance = manager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    // error then holds the message createPluginInstance wrote.
    if (instance == nullptr)
        return {};

    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (instance), *found.getFirst()));
}

bool HostedPlugin::setLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    return plugin->setBusesLayout (layout);
}

void HostedPlugin::prepare (double sampleRate, int blockSize)
{
    // The rate and block size are stored before prepareToPlay runs, so the processor's own getters
    // already report them during it.
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
}

void HostedPlugin::release()
{
    plugin->releaseResources();
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer)
{
    // Cleared each block, so no event from an earlier block reaches the plug-in again.
    midi.clear();
    plugin->processBlock (buffer, midi);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& name) const
{
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

bool HostedPlugin::setParameter (const juce::String& name, float normalisedValue)
{
    auto* parameter = findParameter (name);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (normalisedValue);
    return true;
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    // The size is cast to int, as setStateInformation takes it.
    plugin->setStateInformation (state.getData(), (int) state.getSize());
}

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& main,
                                              const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    // Main input first, sidechain second; the one output bus carries the main set.
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    return layout;
}

std::unique_ptr<juce::XmlElement> moduleXmlOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock moduleState;
    // If any step fails, moduleState stays empty and the result is null.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            moduleState.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (moduleState.getData(), (int) moduleState.getSize());
}

juce::MemoryBlock withModuleXml (const juce::MemoryBlock& hostState, const juce::XmlElement& moduleXml)
{
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    // Without a readable wrapper or its IComponent child, the state comes back unchanged.
    if (component == nullptr)
        return hostState;

    juce::MemoryBlock moduleState;
    juce::AudioProcessor::copyXmlToBinary (moduleXml, moduleState);
    // The old text goes first, so the child holds only the new base64 state.
    component->deleteAllTextElements();
    component->addTextElement (moduleState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, out);
    return out;
}

} // namespace VorqHost
