#include "editor/ParameterRelays.h"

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

ParameterAttachments::ParameterAttachments (VorqAudioProcessor& p, ParameterRelays& r)
    : morph (parameterFor (p, ParamIDs::morph), r.morphSlider, p.parameterState.undoManager),
      gainScale (parameterFor (p, ParamIDs::gainScale), r.gainScaleSlider, p.parameterState.undoManager),
      qScale (parameterFor (p, ParamIDs::qScale), r.qScaleSlider, p.parameterState.undoManager),
      driveScale (parameterFor (p, ParamIDs::driveScale), r.driveScaleSlider, p.parameterState.undoManager),
      inputGain (parameterFor (p, ParamIDs::inputGain), r.inputGainSlider, p.parameterState.undoManager),
      outputGain (parameterFor (p, ParamIDs::outputGain), r.outputGainSlider, p.parameterState.undoManager),
      mix (parameterFor (p, ParamIDs::mix), r.mixSlider, p.parameterState.undoManager),
      oversamplingFactor (parameterFor (p, ParamIDs::oversamplingFactor), r.oversamplingFactor, p.parameterState.undoManager),
      highpassFreq (parameterFor (p, ParamIDs::highpassFreq), r.highpassFreqSlider, p.parameterState.undoManager),
      lowpassFreq (parameterFor (p, ParamIDs::lowpassFreq), r.lowpassFreqSlider, p.parameterState.undoManager),
      highpassSlope (parameterFor (p, ParamIDs::highpassSlope), r.highpassSlopeSlider, p.parameterState.undoManager),
      lowpassSlope (parameterFor (p, ParamIDs::lowpassSlope), r.lowpassSlopeSlider, p.parameterState.undoManager),
      bypass (parameterFor (p, ParamIDs::bypass), r.bypassToggle, p.parameterState.undoManager),
      delta (parameterFor (p, ParamIDs::delta), r.deltaToggle, p.parameterState.undoManager),
      highpassEnabled (parameterFor (p, ParamIDs::highpassEnabled), r.highpassEnabledToggle, p.parameterState.undoManager),
      lowpassEnabled (parameterFor (p, ParamIDs::lowpassEnabled), r.lowpassEnabledToggle, p.parameterState.undoManager),
      scaleKey (parameterFor (p, ParamIDs::scaleKey), r.scaleKeySlider, p.parameterState.undoManager),
      scaleType (parameterFor (p, ParamIDs::scaleType), r.scaleTypeSlider, p.parameterState.undoManager)
{
}

} // namespace Vorq
