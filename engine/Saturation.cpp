/*
 * Pro-only saturation curves and the in-place stage that drives them, shapes the samples and
 * crossfades two of them. curve picks its formula at compile time. withCurve turns a runtime type
 * into a tag, so the per-sample loops run without a switch. applySaturationStage scales the drive
 * into gain and output factors and runs one curve or a blend of two.
 */
#include "engine/Saturation.h"

#if VORQ_EDITION_PRO

#include <algorithm>
#include <type_traits>

namespace Vorq
{

namespace
{
    template <SaturationType type>
    inline float curve (float x) noexcept
    {
        if constexpr (type == SaturationType::tanh)
            return fastTanh (x);
        else if constexpr (type == SaturationType::softclip)
            return x > 1.0f ? 2.0f / 3.0f : (x < -1.0f ? -2.0f / 3.0f : x - x * x * x / 3.0f);
        else if constexpr (type == SaturationType::hardclip)
            return x < -1.0f ? -1.0f : std::min (x, 1.0f);
        else if constexpr (type == SaturationType::tube)
        {
            const float positive = fastTanh (x);
            // The negative half uses 2 tanh (x / 2), which bends later than the positive half, so
            // the curve is asymmetric.
            const float negative = 2.0f * fastTanh (x * 0.5f);
            return x >= 0.0f ? positive : negative;
        }
        else
            return x;
    }

    template <SaturationType type>
    using CurveTag = std::integral_constant<SaturationType, type>;

    // Calls fn with the curve as a compile-time tag; unknown types are none.
    template <typename Fn>
    void withCurve (SaturationType type, Fn&& fn)
    {
        switch (type)
        {
            case SaturationType::tanh:     fn (CurveTag<SaturationType::tanh> {}); break;
            case SaturationType::softclip: fn (CurveTag<SaturationType::softclip> {}); break;
            case SaturationType::hardclip: fn (CurveTag<SaturationType::hardclip> {}); break;
            case SaturationType::tube:     fn (CurveTag<SaturationType::tube> {}); break;
            case SaturationType::none:
            default:                       fn (CurveTag<SaturationType::none> {}); break;
        }
    }

    template <SaturationType a, SaturationType b>
    void crossfadeStage (float* x, int n, float g, float post, float t) noexcept
    {
        const float weightA = 1.0f - t;
        for (int i = 0; i < n; ++i)
        {
            const float u = g * x[i];
            // Each curve is close to x for small inputs, so dividing by g keeps quiet samples near
            // unity before post adds 1 + drive; drive 0.2 gives g 2 and post 1.2.
            x[i] = (curve<a> (u) * weightA + curve<b> (u) * t) / g * post;
        }
    }

    template <SaturationType a>
    void singleCurveStage (float* x, int n, float g, float post) noexcept
    {
        // The crossfade at a weight of exactly 0 or 1 is this curve alone.
        for (int i = 0; i < n; ++i)
            x[i] = curve<a> (g * x[i]) / g * post;
    }
} // namespace

float saturate (float x, SaturationType type) noexcept
{
    float result = x;
    withCurve (type, [&] (auto tag) { result = curve<decltype (tag)::value> (x); });
    return result;
}

void applySaturationStage (float* samples, int numSamples, float effectiveDrive, float satMix,
                           SaturationType curveA, SaturationType curveB) noexcept
{
    // The negated test also returns for a NaN drive; below 0.001 the samples are left untouched.
    if (! (effectiveDrive >= 0.001f))
        return;

    const float g = 1.0f + 5.0f * effectiveDrive;
    const float post = 1.0f + effectiveDrive;

    // At a weight of exactly 0 or 1, only one curve is evaluated per sample.
    if (satMix == 0.0f || satMix == 1.0f)
    {
        withCurve (satMix == 0.0f ? curveA : curveB, [&] (auto tag) {
            singleCurveStage<decltype (tag)::value> (samples, numSamples, g, post);
        });
        return;
    }

    // The nested dispatch instantiates a loop for every pair of curve types.
    withCurve (curveA, [&] (auto tagA) {
        withCurve (curveB, [&] (auto tagB) {
            crossfadeStage<decltype (tagA)::value, decltype (tagB)::value> (samples, numSamples, g, post, satMix);
        });
    });
}

} // namespace Vorq

#endif
