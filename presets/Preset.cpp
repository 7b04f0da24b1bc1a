/*
 * Converts saturation types between enum values and lower-case names, matching names
 * case-insensitively when reading, and turns band points and preset states into juce::var objects
 * and arrays.
 */
#include "presets/Preset.h"

#include "presets/PresetDocumentKeys.h"

namespace Vorq
{

SaturationType saturationTypeFromString (const juce::String& text)
{
    // "none" and anything unknown fall through to none.
    if (text.equalsIgnoreCase ("tanh"))      return SaturationType::tanh;
    if (text.equalsIgnoreCase ("softclip"))  return SaturationType::softclip;
    if (text.equalsIgnoreCase ("hardclip"))  return SaturationType::hardclip;
    if (text.equalsIgnoreCase ("tube"))      return SaturationType::tube;
    return SaturationType::none;
}

juce::String saturationTypeToString (SaturationType type)
{
    switch (type)
    {
        case SaturationType::tanh:      return "tanh";
        case SaturationType::softclip:  return "softclip";
        case SaturationType::hardclip:  return "hardclip";
        case SaturationType::tube:      return "tube";
        case SaturationType::none:      break;
    }

    // Values outside the enumeration (from memory, never from a document) are written as none.
    return "none";
}

juce::var eqPointToVar (const EQPoint& point)
{
    // The var takes the object over through its reference count, so this raw new needs no matching
    // delete here.
    auto* object = new juce::DynamicObject();
    // The casts pick var's double constructor; properties are set in the order the documents spell
    // them.
    object->setProperty (PresetDocumentKeys::freq, (double) point.freq);
    object->setProperty (PresetDocumentKeys::q, (double) point.q);
    object->setProperty (PresetDocumentKeys::gain, (double) point.gain);
    object->setProperty (PresetDocumentKeys::drive, (double) point.drive);
    object->setProperty (PresetDocumentKeys::satType, saturationTypeToString (point.satType));
    return juce::var (object);
}

juce::var presetStatesToVar (const juce::Array<PresetState>& states)
{
    juce::Array<juce::var> list;
    for (const auto& state : states)
    {
        juce::Array<juce::var> points;
        for (const auto& point : state)
            points.add (eqPointToVar (point));
        // Each state becomes its own inner array, so two states of three points give an outer
        // array of two arrays of three point objects.
        list.add (points);
    }
    return list;
}

} // namespace Vorq
