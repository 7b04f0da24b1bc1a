#pragma once

#include <algorithm>
#include <cmath>

namespace Vorq
{

// Guards shared by the control-rate modulators. Hosts and stored states can hand over anything;
// every output has to stay finite.
namespace ModulationMath
{
    inline constexpr double defaultTempo = 120.0;
    inline constexpr double minimumTempo = 1.0;
    inline constexpr double maximumTempo = 1000.0;

    // A tempo that is not a positive number plays as the default tempo; the rest is held to a
    // range no host uses beyond, so the tempo-synced divisions stay bounded.
    inline double usableTempo (double bpm) noexcept
    {
        if (! std::isfinite (bpm) || bpm <= 0.0)
            return defaultTempo;

        return std::clamp (bpm, minimumTempo, maximumTempo);
    }

    // Locking needs a running transport and a known (non-negative, finite) position.
    inline bool isLockedToTransport (bool transportSync, bool isPlaying, double ppqPosition) noexcept
    {
        return transportSync && isPlaying && std::isfinite (ppqPosition) && ppqPosition >= 0.0;
    }

    inline float usableElapsed (float seconds) noexcept
    {
        return std::isfinite (seconds) && seconds > 0.0f ? seconds : 0.0f;
    }

    // Fractional part as a phase in [0, 1). Narrowing can round 0.99999999 up to 1, and a
    // position too large for the arithmetic gives no usable fraction: both become 0.
    inline float wrapToUnit (double x) noexcept
    {
        const auto fraction = static_cast<float> (x - std::floor (x));
        return std::isfinite (fraction) && fraction >= 0.0f && fraction < 1.0f ? fraction : 0.0f;
    }

    inline float wrapToUnit (float x) noexcept
    {
        const auto fraction = x - std::floor (x);
        return std::isfinite (fraction) && fraction >= 0.0f && fraction < 1.0f ? fraction : 0.0f;
    }

    // Range clamp for a stored setting; a NaN setting runs as the setting's default.
    inline float clampSetting (float value, float lowest, float highest, float fallback) noexcept
    {
        if (std::isnan (value))
            return fallback;

        return std::clamp (value, lowest, highest);
    }
} // namespace ModulationMath

} // namespace Vorq
