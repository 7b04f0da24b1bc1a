/*
 * Switches the current preset by name, or clears it, logging each switch and leaving a crash
 * breadcrumb for a named preset. A found, morphable preset has its bands recomputed at once, and
 * presetChanged is set in every case.
 */
#include "core/VorqAudioProcessor.h"
#include "diagnostics/CrashReporter.h"

namespace Vorq
{

void VorqAudioProcessor::applyPreset (const juce::String& name)
{
    if (name.isNotEmpty())
    {
        currentPresetName = name;
        const auto* preset = presetManager.findPreset (name);
        // An unknown name leaves the name set but no preset current.
        currentPreset = preset;

        const auto line = "Preset loaded: " + name;
        addBackendLog (line);
        CrashReporter::getInstance().addBreadcrumb (line);

        if (preset != nullptr && isPresetMorphable (preset))
            updateInterpolatedState (morphValue, true);
    }
    else
    {
        addBackendLog ("Preset cleared (no preset)");
        currentPresetName = {};
        currentPreset = nullptr;
    }

    presetChanged = true;
}

juce::String VorqAudioProcessor::getCurrentPresetName()
{
    const std::lock_guard<std::mutex> lock (pageStateMutex);
    return currentPresetName;
}

} // namespace Vorq
