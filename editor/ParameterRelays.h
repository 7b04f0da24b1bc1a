#pragma once

#include "core/VorqAudioProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace Vorq
{

// The page's 18 controls, each a relay under the name the page knows it by,
// and the receiver that tells the host which control the mouse is over. They
// exist before the browser, whose options reference them, and die after it.
struct ParameterRelays
{
    juce::WebSliderRelay morphSlider { "morphSlider" };
    juce::WebSliderRelay gainScaleSlider { "gainScaleSlider" };
    juce::WebSliderRelay qScaleSlider { "qScaleSlider" };
    juce::WebSliderRelay driveScaleSlider { "driveScaleSlider" };
    juce::WebSliderRelay inputGainSlider { "inputGainSlider" };
    juce::WebSliderRelay outputGainSlider { "outputGainSlider" };
    juce::WebSliderRelay mixSlider { "mixSlider" };
    juce::WebSliderRelay oversamplingFactor { "oversamplingFactor" };
    juce::WebSliderRelay highpassFreqSlider { "highpassFreqSlider" };
    juce::WebSliderRelay lowpassFreqSlider { "lowpassFreqSlider" };
    juce::WebSliderRelay highpassSlopeSlider { "highpassSlopeSlider" };
    juce::WebSliderRelay lowpassSlopeSlider { "lowpassSlopeSlider" };
    juce::WebToggleButtonRelay bypassToggle { "bypassToggle" };
    juce::WebToggleButtonRelay deltaToggle { "deltaToggle" };
    juce::WebToggleButtonRelay highpassEnabledToggle { "highpassEnabledToggle" };
    juce::WebToggleButtonRelay lowpassEnabledToggle { "lowpassEnabledToggle" };
    juce::WebSliderRelay scaleKeySlider { "scaleKeySlider" };
    juce::WebSliderRelay scaleTypeSlider { "scaleTypeSlider" };

    juce::WebControlParameterIndexReceiver parameterIndexReceiver;
};

// Starts the undo step of each gesture from the page under the page-state
// lock: the host saves and restores states through the same history on its
// own thread, so the attachments are given no undo manager of their own.
class GestureUndoSteps : private juce::WebSliderRelay::Listener,
                         private juce::WebToggleButtonRelay::Listener
{
public:
    GestureUndoSteps (VorqAudioProcessor& processor, ParameterRelays& relays);
    ~GestureUndoSteps() override;

private:
    void beginStep();

    void sliderDragStarted (juce::WebSliderRelay*) override { beginStep(); }
    void sliderValueChanged (juce::WebSliderRelay*) override {}
    void initialUpdateRequested (juce::WebSliderRelay*) override {}
    void toggleStateChanged (bool) override { beginStep(); }
    void initialUpdateRequested() override {}

    VorqAudioProcessor& processor;
    juce::Array<juce::WebSliderRelay*> sliders;
    juce::Array<juce::WebToggleButtonRelay*> toggles;

    JUCE_DECLARE_NON_COPYABLE (GestureUndoSteps)
};

// Binds each relay to its parameter, every gesture an undoable step in the
// processor's history. Built after the browser and destroyed before it, in
// reverse relay order, so no change reaches a relay that is being destroyed.
class ParameterAttachments
{
public:
    ParameterAttachments (VorqAudioProcessor& processor, ParameterRelays& relays);

private:
    // First: each relay tells it of a gesture before it tells the attachment.
    GestureUndoSteps undoSteps;
    juce::WebSliderParameterAttachment morph, gainScale, qScale, driveScale, inputGain, outputGain, mix,
                                       oversamplingFactor, highpassFreq, lowpassFreq, highpassSlope, lowpassSlope;
    juce::WebToggleButtonParameterAttachment bypass, delta, highpassEnabled, lowpassEnabled;
    juce::WebSliderParameterAttachment scaleKey, scaleType;

    JUCE_DECLARE_NON_COPYABLE (ParameterAttachments)
};

} // namespace Vorq
