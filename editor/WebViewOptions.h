#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>
#include <vector>

namespace Vorq
{

class VorqAudioProcessor;
struct ParameterRelays;

// The initialisation data the page reads at load, in order; every value a string.
std::vector<std::pair<juce::String, juce::String>> pageInitialisationData();

// Everything the editor's browser is built from: back end and its data folder,
// native integration, initialisation data, the relays' and the receiver's
// plumbing, this edition's native functions and the resource provider. The
// relays and the receiver are referenced and must outlive the browser.
juce::WebBrowserComponent::Options createWebViewOptions (
    VorqAudioProcessor& processor,
    juce::WebSliderRelay& morphSlider,
    juce::WebSliderRelay& gainScaleSlider,
    juce::WebSliderRelay& qScaleSlider,
    juce::WebSliderRelay& driveScaleSlider,
    juce::WebSliderRelay& inputGainSlider,
    juce::WebSliderRelay& outputGainSlider,
    juce::WebSliderRelay& mixSlider,
    juce::WebSliderRelay& oversamplingFactor,
    juce::WebSliderRelay& highpassFreqSlider,
    juce::WebSliderRelay& lowpassFreqSlider,
    juce::WebSliderRelay& highpassSlopeSlider,
    juce::WebSliderRelay& lowpassSlopeSlider,
    juce::WebToggleButtonRelay& bypassToggle,
    juce::WebToggleButtonRelay& deltaToggle,
    juce::WebToggleButtonRelay& highpassEnabledToggle,
    juce::WebToggleButtonRelay& lowpassEnabledToggle,
    juce::WebSliderRelay& scaleKeySlider,
    juce::WebSliderRelay& scaleTypeSlider,
    juce::WebControlParameterIndexReceiver& parameterIndexReceiver,
    juce::WebBrowserComponent::ResourceProvider resourceProvider);

// The same, with the editor's relays and receiver in their order.
juce::WebBrowserComponent::Options createWebViewOptions (VorqAudioProcessor& processor, ParameterRelays& relays,
                                                         juce::WebBrowserComponent::ResourceProvider resourceProvider);

} // namespace Vorq
