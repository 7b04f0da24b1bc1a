#include "core/VorqAudioProcessorWrapper.h"

namespace Vorq
{

VorqAudioProcessorWrapper::VorqAudioProcessorWrapper()
    : VorqAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout {})
{
}

// No editor yet: a host must not be offered a window that cannot be built.
juce::AudioProcessorEditor* VorqAudioProcessorWrapper::createEditor() { return nullptr; }
bool VorqAudioProcessorWrapper::hasEditor() const { return false; }

} // namespace Vorq

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vorq::VorqAudioProcessorWrapper();
}
