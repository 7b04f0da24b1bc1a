/*
 * Wires the page's relays to the processor. GestureUndoSteps listens to every relay and opens a
 * new undo transaction when a slider drag starts or a toggle changes. ParameterAttachments binds
 * each relay to its parameter by ID, and it builds the listener before the attachments so that it
 * is registered on each relay first.
 */
#include "editor/ParameterRelays.h"

namespace Vorq
{
namespace
{
    // Parameters are found by the plain ID string in the processor's parameter state. Every ID
    // used below is expected to exist, and the assertion checks this in debug builds.
    juce::RangedAudioParameter& parameterFor (VorqAudioProcessor& processor, const juce::ParameterID& id)
    {
        auto* parameter = processor.parameterState.getParameter (id.getParamID());
        jassert (parameter != nullptr);
        return *parameter;
    }
}

// Together the two lists name all 18 relays of ParameterRelays, 14 sliders and 4 toggles, leaving
// out only the index receiver. A gesture on any page control therefore opens a step.
GestureUndoSteps::GestureUndoSteps (VorqAudioProcessor& p, ParameterRelays& r)
    : processor (p),
      sliders { &r.morphSlider, &r.gainScaleSlider, &r.qScaleSlider, &r.driveScaleSlider, &r.inputGainSlider,
                &r.outputGainSlider, &r.mixSlider, &r.oversamplingFactor, &r.highpassFreqSlider,
                &r.lowpassFreqSlider, &r.highpassSlopeSlider, &r.lowpassSlopeSlider, &r.scaleKeySlider,
                &r.scaleTypeSlider },
      toggles { &r.bypassToggle, &r.deltaToggle, &r.highpassEnabledToggle, &r.lowpassEnabledToggle }
{
    for (auto* slider : sliders)
        slider->addListener (this);
    for (auto* toggle : toggles)
        toggle->addListener (this);
}

// The relays outlive this object, so the listener has to be removed from each one here. Otherwise
// a later relay event would reach a destroyed listener.
GestureUndoSteps::~GestureUndoSteps()
{
    for (auto* slider : sliders)
        slider->removeListener (this);
    for (auto* toggle : toggles)
        toggle->removeListener (this);
}

void GestureUndoSteps::beginStep()
{
    // Holding the page-state mutex stops a new transaction from being opened while the host saves
    // or restores state through the same undo manager on its own thread.
    const std::lock_guard<std::mutex> lock (processor.pageStateMutex);
    processor.undoManager.beginNewTransaction();
}

// Each attachment gets nullptr as its undo manager, so no attachment opens a transaction of its
// own. Undo steps are grouped only by beginStep, which runs when a gesture starts.
ParameterAttachments::ParameterAttachments (VorqAudioProcessor& p, ParameterRelays& r)
    : undoSteps (p, r),
      morph (parameterFor (p, ParamIDs::morph), r.morphSlider, nullptr),
      gainScale (parameterFor (p, ParamIDs::gainScale), r.gainScaleSlider, nullptr),
      qScale (parameterFor (p, ParamIDs::qScale), r.qScaleSlider, nullptr),
      driveScale (parameterFor (p, ParamIDs::driveScale), r.driveScaleSlider, nullptr),
      inputGain (parameterFor (p, ParamIDs::inputGain), r.inputGainSlider, nullptr),
      outputGain (parameterFor (p, ParamIDs::outputGain), r.outputGainSlider, nullptr),
      mix (parameterFor (p, ParamIDs::mix), r.mixSlider, nullptr),
      oversamplingFactor (parameterFor (p, ParamIDs::oversamplingFactor), r.oversamplingFactor, nullptr),
      highpassFreq (parameterFor (p, ParamIDs::highpassFreq), r.highpassFreqSlider, nullptr),
      lowpassFreq (parameterFor (p, ParamIDs::lowpassFreq), r.lowpassFreqSlider, nullptr),
      highpassSlope (parameterFor (p, ParamIDs::highpassSlope), r.highpassSlopeSlider, nullptr),
      lowpassSlope (parameterFor (p, ParamIDs::lowpassSlope), r.lowpassSlopeSlider, nullptr),
      bypass (parameterFor (p, ParamIDs::bypass), r.bypassToggle, nullptr),
      delta (parameterFor (p, ParamIDs::delta), r.deltaToggle, nullptr),
      highpassEnabled (parameterFor (p, ParamIDs::highpassEnabled), r.highpassEnabledToggle, nullptr),
      lowpassEnabled (parameterFor (p, ParamIDs::lowpassEnabled), r.lowpassEnabledToggle, nullptr),
      scaleKey (parameterFor (p, ParamIDs::scaleKey), r.scaleKeySlider, nullptr),
      scaleType (parameterFor (p, ParamIDs::scaleType), r.scaleTypeSlider, nullptr)
{
}

} // namespace Vorq
