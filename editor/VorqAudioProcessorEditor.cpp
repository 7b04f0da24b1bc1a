#include "editor/VorqAudioProcessorEditor.h"

#include "diagnostics/CrashReporter.h"
#include "editor/PageResources.h"
#include "editor/WebViewOptions.h"

namespace Vorq
{
namespace
{
    juce::RangedAudioParameter& parameterFor (VorqAudioProcessor& processor, const juce::ParameterID& id)
    {
        auto* parameter = processor.parameterState.getParameter (id.getParamID());
        jassert (parameter != nullptr);
        return *parameter;
    }
}

VorqAudioProcessorEditor::VorqAudioProcessorEditor (VorqAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      audioProcessor (processorToUse),
      browser (createWebViewOptions (audioProcessor,
                                     morphSlider, gainScaleSlider, qScaleSlider, driveScaleSlider,
                                     inputGainSlider, outputGainSlider, mixSlider, oversamplingFactor,
                                     highpassFreqSlider, lowpassFreqSlider, highpassSlopeSlider, lowpassSlopeSlider,
                                     bypassToggle, deltaToggle, highpassEnabledToggle, lowpassEnabledToggle,
                                     scaleKeySlider, scaleTypeSlider,
                                     parameterIndexReceiver,
                                     [this] (const juce::String& path) { return getResource (path); })),
      morphAttachment (parameterFor (audioProcessor, ParamIDs::morph), morphSlider, audioProcessor.parameterState.undoManager),
      gainScaleAttachment (parameterFor (audioProcessor, ParamIDs::gainScale), gainScaleSlider, audioProcessor.parameterState.undoManager),
      qScaleAttachment (parameterFor (audioProcessor, ParamIDs::qScale), qScaleSlider, audioProcessor.parameterState.undoManager),
      driveScaleAttachment (parameterFor (audioProcessor, ParamIDs::driveScale), driveScaleSlider, audioProcessor.parameterState.undoManager),
      inputGainAttachment (parameterFor (audioProcessor, ParamIDs::inputGain), inputGainSlider, audioProcessor.parameterState.undoManager),
      outputGainAttachment (parameterFor (audioProcessor, ParamIDs::outputGain), outputGainSlider, audioProcessor.parameterState.undoManager),
      mixAttachment (parameterFor (audioProcessor, ParamIDs::mix), mixSlider, audioProcessor.parameterState.undoManager),
      oversamplingFactorAttachment (parameterFor (audioProcessor, ParamIDs::oversamplingFactor), oversamplingFactor, audioProcessor.parameterState.undoManager),
      highpassFreqAttachment (parameterFor (audioProcessor, ParamIDs::highpassFreq), highpassFreqSlider, audioProcessor.parameterState.undoManager),
      lowpassFreqAttachment (parameterFor (audioProcessor, ParamIDs::lowpassFreq), lowpassFreqSlider, audioProcessor.parameterState.undoManager),
      highpassSlopeAttachment (parameterFor (audioProcessor, ParamIDs::highpassSlope), highpassSlopeSlider, audioProcessor.parameterState.undoManager),
      lowpassSlopeAttachment (parameterFor (audioProcessor, ParamIDs::lowpassSlope), lowpassSlopeSlider, audioProcessor.parameterState.undoManager),
      bypassAttachment (parameterFor (audioProcessor, ParamIDs::bypass), bypassToggle, audioProcessor.parameterState.undoManager),
      deltaAttachment (parameterFor (audioProcessor, ParamIDs::delta), deltaToggle, audioProcessor.parameterState.undoManager),
      highpassEnabledAttachment (parameterFor (audioProcessor, ParamIDs::highpassEnabled), highpassEnabledToggle, audioProcessor.parameterState.undoManager),
      lowpassEnabledAttachment (parameterFor (audioProcessor, ParamIDs::lowpassEnabled), lowpassEnabledToggle, audioProcessor.parameterState.undoManager),
      scaleKeyAttachment (parameterFor (audioProcessor, ParamIDs::scaleKey), scaleKeySlider, audioProcessor.parameterState.undoManager),
      scaleTypeAttachment (parameterFor (audioProcessor, ParamIDs::scaleType), scaleTypeSlider, audioProcessor.parameterState.undoManager)
{
    // The timer sends the bands only when they change: a freshly loaded page
    // gets the current ones with the next tick.
    browser.onPageLoaded = [&processorRef = audioProcessor] { processorRef.interpolatedStateChanged = true; };
    addAndMakeVisible (browser);
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // The host may resize the window; there is no corner resizer. A stored size
    // outside the limits is clamped here, and resized() stores it back.
    setResizable (true, false);
    setSize (audioProcessor.editorWidth, audioProcessor.editorHeight);
    setResizeLimits (500, 300, 4096, 4096);

    // A crash report names the plug-in format it ran in; the host's version is not known here.
    CrashReporter::getInstance().setHostInfo (juce::AudioProcessor::getWrapperTypeDescription (audioProcessor.wrapperType), {});

    startTimer (timerPeriodMs);
}

VorqAudioProcessorEditor::~VorqAudioProcessorEditor() = default;

void VorqAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void VorqAudioProcessorEditor::resized()
{
    browser.setBounds (0, 0, getWidth(), getHeight());
    audioProcessor.editorWidth = getWidth();
    audioProcessor.editorHeight = getHeight();
}

int VorqAudioProcessorEditor::getControlParameterIndex (juce::Component&)
{
    return parameterIndexReceiver.getControlParameterIndex();
}

std::optional<Resource> VorqAudioProcessorEditor::getResource (const juce::String& path)
{
    return answerPageRequest (FrontEndAssets::forThisModule(), audioProcessor, path);
}

void VorqAudioProcessorEditor::timerCallback()
{
    pageEvents.tick (audioProcessor, [this] (const juce::Identifier& event, const juce::var& payload)
    {
        browser.emitEventIfBrowserIsVisible (event, payload);
    });
}

} // namespace Vorq
