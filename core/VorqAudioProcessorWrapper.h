#pragma once

#include "core/VorqAudioProcessor.h"

namespace Vorq
{

// The class the plug-in factory creates: the processor plus its editor.
class VorqAudioProcessorWrapper final : public VorqAudioProcessor
{
public:
    VorqAudioProcessorWrapper();

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
};

} // namespace Vorq
