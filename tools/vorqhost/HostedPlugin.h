#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace VorqHost
{

// One plug-in instance loaded from a .vst3 bundle through JUCE's VST3 hosting.
// Call everything on the message thread except process(), as a host would.
class HostedPlugin
{
public:
    // Null with a reason in error when the bundle holds no loadable effect.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error,
                                               double sampleRate = 48000.0, int blockSize = 512);

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::PluginDescription& description() const noexcept { return desc; }

    bool setLayout (const juce::AudioProcessor::BusesLayout& layout);
    void prepare (double sampleRate, int blockSize);
    void release();

    // Processes in place; the buffer holds every enabled input channel.
    void process (juce::AudioBuffer<float>& buffer);

    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;
    bool setParameter (const juce::String& name, float normalisedValue);

    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, juce::PluginDescription description);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription desc;
    juce::MidiBuffer midi;
};

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& main,
                                              const juce::AudioChannelSet& sidechain);

// The XML the module wrote into a state saved by getState() (JUCE's host wraps
// it as base64 text in "VST3PluginState"); null when there is none.
std::unique_ptr<juce::XmlElement> moduleXmlOf (const juce::MemoryBlock& hostState);

// The saved host state with the module's XML replaced, as a stored project
// could carry it.
juce::MemoryBlock withModuleXml (const juce::MemoryBlock& hostState, const juce::XmlElement& moduleXml);

} // namespace VorqHost
