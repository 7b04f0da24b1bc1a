#pragma once

// The saturation curves exist only in the Pro edition; the Free module has no
// saturation code path at all.
#if VORQ_EDITION_PRO

#include "presets/Preset.h"

namespace Vorq
{

// Rational tanh: exact 1 beyond |x| = 4, slightly above 1 just inside it.
// Written as selects so that loops over samples vectorise.
inline float fastTanh (float x) noexcept
{
    const float x2 = x * x;
    const float rational = x * (27.0f + x2) / (27.0f + 9.0f * x2);
    return x > 4.0f ? 1.0f : (x < -4.0f ? -1.0f : rational);
}

float saturate (float x, SaturationType type) noexcept;

// One band's saturation stage over a run of samples, in place, with the
// band's effective drive (band drive x global drive) and crossfade weight of
// curve B held for the whole run.
void applySaturationStage (float* samples, int numSamples, float effectiveDrive, float satMix,
                           SaturationType curveA, SaturationType curveB) noexcept;

} // namespace Vorq

#endif
