#pragma once

#include <juce_core/juce_core.h>

namespace Vorq
{

class VorqAudioProcessor;

#if VORQ_EDITION_PRO
// Handlers of the page's preset editor (Pro only): plain functions of the
// processor and the page's argument list, returning the reply. The page edits
// the processor's working preset; while edit mode is on, the bands play a
// published copy of it as a live preview.
juce::var createNewPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getWorkingPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var updateEQPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var addState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var removeState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var reorderState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var saveUserPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getUserPresetsPath (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var getEditModeStatus (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var enterEditMode (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var exitEditMode (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var renameWorkingPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setEditStateIndex (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
juce::var setEditMorphPreview (VorqAudioProcessor& processor, const juce::Array<juce::var>& args);
#endif

} // namespace Vorq
