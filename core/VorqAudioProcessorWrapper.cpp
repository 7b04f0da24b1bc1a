/*
 * Plug-in entry point: createPluginFilter builds the wrapper, which hands VorqAudioProcessor an
 * empty parameter layout and gives the host a VorqAudioProcessorEditor bound to itself.
 */
#include "core/VorqAudioProcessorWrapper.h"

#include "editor/VorqAudioProcessorEditor.h"

namespace Vorq
{

VorqAudioProcessorWrapper::VorqAudioProcessorWrapper()
    : VorqAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout {})
{
}

juce::AudioProcessorEditor* VorqAudioProcessorWrapper::createEditor()
{
    return new VorqAudioProcessorEditor (*this);
}

bool VorqAudioProcessorWrapper::hasEditor() const { return true; }

} // namespace Vorq

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vorq::VorqAudioProcessorWrapper();
}
