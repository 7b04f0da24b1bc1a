#pragma once

#include <algorithm>
#include <array>

namespace Vorq
{

// Tempo-synced lengths in quarter-note beats: 1/32, 1/16, 1/8, 1/4, 1/2, 1 bar, 2 bars, 4 bars.
inline constexpr std::array<float, 8> noteValueBeats { 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f };

inline constexpr int clampNoteValueIndex (int index) noexcept
{
    return std::clamp (index, 0, static_cast<int> (noteValueBeats.size()) - 1);
}

// Settings keep whatever index they were given; it is clamped where it is used.
inline constexpr float noteValueBeatsAt (int index) noexcept
{
    return noteValueBeats[static_cast<size_t> (clampNoteValueIndex (index))];
}

} // namespace Vorq
