#include "core/VorqAudioProcessor.h"

// What the band update reads while the preset editor changes things on the
// message thread. The update runs on the audio thread (modulation refresh), on
// parameter threads and on the message thread, and may not wait for the
// message thread. So readers only ever see presets that nobody changes while
// they can be read:
// - The live preview plays a published copy of the working preset
//   (PublishedPreset); every edit publishes a new copy, and the old one is
//   freed here once no band update can still be reading it (PresetReadGate).
// - Removing an entry from the preset list shifts the entries behind it. The
//   current preset is first swapped for a copy of itself, the list changes
//   once no band update still reads the old pointer, and the current preset
//   is then found again by name (null when it has gone).

namespace Vorq
{

void VorqAudioProcessor::previewWorkingPreset()
{
    workingPresetPreview.publish (presetManager.workingPreset);
}

void VorqAudioProcessor::refreshWorkingPresetPreview()
{
    if (workingPresetPreview.isPublished())
        previewWorkingPreset();
}

void VorqAudioProcessor::stopWorkingPresetPreview()
{
    workingPresetPreview.withdraw();
}

void VorqAudioProcessor::changePresetList (const std::function<void()>& change)
{
    std::unique_ptr<const Preset> standIn;
    if (const auto* current = currentPreset.load())
    {
        standIn = std::make_unique<const Preset> (*current);
        currentPreset = standIn.get();
    }
    interpolator.preset = currentPreset.load();
    presetReadGate.waitForReaders();

    change();

    const auto* found = standIn != nullptr ? presetManager.findPreset (getCurrentPresetName()) : nullptr;
    currentPreset = found;
    interpolator.preset = found;
    presetReadGate.waitForReaders();
    // An update that began before the swap may have stored the copy here since.
    interpolator.preset = currentPreset.load();
}

} // namespace Vorq
