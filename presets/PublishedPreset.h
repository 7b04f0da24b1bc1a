#pragma once

#include "presets/Preset.h"
#include "presets/PresetReadGate.h"

#include <atomic>
#include <memory>

namespace Vorq
{

// An immutable copy of a preset that readers on other threads reach through an
// atomic pointer. The owner (message thread) never changes a published copy:
// it publishes a new one, and frees the old one itself once the gate says no
// reader can still hold it. Readers never free anything, so no release of a
// preset ever happens on the audio thread.
class PublishedPreset
{
public:
    PublishedPreset (std::atomic<const Preset*>& target, PresetReadGate& gate) noexcept;
    ~PublishedPreset();

    // Message thread. Points the target at a fresh copy of preset.
    void publish (const Preset& preset);
    // Message thread. Clears the target and frees the copy.
    void withdraw();
    bool isPublished() const noexcept { return current != nullptr; }

private:
    void replaceWith (std::unique_ptr<const Preset> next);

    std::atomic<const Preset*>& target;
    PresetReadGate& gate;
    std::unique_ptr<const Preset> current;

    JUCE_DECLARE_NON_COPYABLE (PublishedPreset)
};

} // namespace Vorq
