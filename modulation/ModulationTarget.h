#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Vorq
{

// What a target's id drives. Resolved once from the text when the target is made, so the audio
// thread sums by index and never compares strings.
enum class ModulationDestination : std::uint8_t
{
    none = 0, // kept, listed and saved, but adds to no offset
    morph,
    gain,
    q,
    drive
};

inline constexpr int numModulationDestinations = 5;

// One routing of a modulator. Only "morph", "gain", "q" and "drive" act, compared as whole,
// case-sensitive text; other ids are kept as given.
struct ModulationTarget
{
    ModulationTarget() = default;

    ModulationTarget (juce::String id, float targetDepth)
        : targetId (std::move (id)), depth (targetDepth), destination (destinationOf (targetId))
    {
    }

    static ModulationDestination destinationOf (const juce::String& id) noexcept
    {
        if (id == "morph") return ModulationDestination::morph;
        if (id == "gain")  return ModulationDestination::gain;
        if (id == "q")     return ModulationDestination::q;
        if (id == "drive") return ModulationDestination::drive;
        return ModulationDestination::none;
    }

    // Set only through the constructor: the destination always follows the id.
    juce::String targetId;
    float depth = 0.0f;
    ModulationDestination destination = ModulationDestination::none;

    bool operator== (const ModulationTarget&) const = default;
};

} // namespace Vorq
