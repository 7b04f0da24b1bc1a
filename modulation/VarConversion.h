#pragma once

#include "text/NumberText.h"

#include <juce_core/juce_core.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace Vorq
{

// juce::var's own conversions, minus their undefined corners: a double too large for an int or a
// float is held at the edge of the range instead of being cast, and a NaN reads as 0. Text is read
// through NumberText; a text whose reading would overflow reads as no value, the fallback. A
// stored state may hold anything; none of it may reach undefined behaviour.
namespace VarConversion
{
    inline int saturatedInt (double d) noexcept
    {
        if (std::isnan (d))
            return 0;

        if (d >= static_cast<double> (INT_MAX))
            return INT_MAX;

        if (d <= static_cast<double> (INT_MIN))
            return INT_MIN;

        return static_cast<int> (d);
    }

    inline float saturatedFloat (double d) noexcept
    {
        if (std::isnan (d))
            return 0.0f;

        if (d >= static_cast<double> (FLT_MAX))
            return FLT_MAX;

        if (d <= -static_cast<double> (FLT_MAX))
            return -FLT_MAX;

        return static_cast<float> (d);
    }

    // The fallback is what a missing value reads as; a text that cannot be read reads as it too.
    inline int toInt (const juce::var& v, int fallback = 0) noexcept
    {
        if (v.isString())
        {
            const auto d = NumberText::toDouble (v.toString());
            return d.has_value() ? saturatedInt (*d) : fallback;
        }

        if (v.isDouble())
            return saturatedInt (static_cast<double> (v));

        if (v.isInt64())
            return saturatedInt (static_cast<double> (static_cast<juce::int64> (v)));

        return static_cast<int> (v);
    }

    inline float toFloat (const juce::var& v, float fallback = 0.0f) noexcept
    {
        if (v.isString())
        {
            const auto d = NumberText::toDouble (v.toString());
            return d.has_value() ? saturatedFloat (*d) : fallback;
        }

        return saturatedFloat (static_cast<double> (v));
    }

    inline bool toBool (const juce::var& v) noexcept
    {
        return static_cast<bool> (v);
    }

    // Reads the property when present, else the fallback.
    inline int intOr (const juce::var& object, const juce::Identifier& key, int fallback)
    {
        return object.hasProperty (key) ? toInt (object[key], fallback) : fallback;
    }

    inline float floatOr (const juce::var& object, const juce::Identifier& key, float fallback)
    {
        return object.hasProperty (key) ? toFloat (object[key], fallback) : fallback;
    }

    inline bool boolOr (const juce::var& object, const juce::Identifier& key, bool fallback)
    {
        return object.hasProperty (key) ? toBool (object[key]) : fallback;
    }
} // namespace VarConversion

} // namespace Vorq
