/*
 * Converts between a preset document's JSON text and a Preset value. parsePresetJson reads nothing
 * unless PresetDocumentGuard lets the text through. It then requires both the root and its
 * "preset" member to be objects, reads the name, numPoints and the states, and keeps modulation as
 * the raw var. presetToJson builds the same nesting in reverse. The anonymous-namespace helpers
 * give each numeric field a defined value for any var it may hold.
 */
#include "presets/PresetDocumentGuard.h"
#include "presets/PresetDocumentKeys.h"
#include "presets/PresetManager.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>

namespace Vorq
{

namespace
{
    // A double outside the int range (or NaN) would be undefined behaviour in a plain cast.
    int toIntSaturating (const juce::var& value)
    {
        // Only a double or a 64-bit int can lie beyond the int range, so only these take the
        // clamped path.
        if (value.isDouble() || value.isInt64())
        {
            const auto d = static_cast<double> (value);
            if (std::isnan (d))
                return 0;
            // jlimit works on doubles, so 3e10 becomes INT_MAX and -3e10 becomes INT_MIN; values
            // in range are truncated toward zero by the cast.
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(), d);
        }

        // Other kinds take var's own int conversion.
        return static_cast<int> (value);
    }

    // Text is read through NumberText: where JUCE's reading would overflow it is no value, the
    // fallback. Beyond a float's range a value is held at its edge: the cast would be undefined.
    float readFloat (const juce::var& point, const juce::Identifier& key, float fallback)
    {
        const auto& value = point.getProperty (key, fallback);
        // The common type of the two branches is std::optional<double>, so only a string that
        // NumberText cannot read gives no value. A missing key reaches this line as the fallback
        // itself.
        const auto number = value.isString() ? NumberText::toDouble (value.toString()) : static_cast<double> (value);
        if (! number.has_value())
            return fallback;

        constexpr auto largest = (double) std::numeric_limits<float>::max();
        // ±infinity and finite values past FLT_MAX are clamped, so 1e300 becomes FLT_MAX. NaN
        // skips the clamp and stays NaN as a float.
        return static_cast<float> (std::isnan (*number) ? *number : juce::jlimit (-largest, largest, *number));
    }

    EQPoint readPoint (const juce::var& point)
    {
        EQPoint p;
        p.freq = readFloat (point, PresetDocumentKeys::freq, 1000.0f);
        p.q = readFloat (point, PresetDocumentKeys::q, 1.0f);
        p.gain = readFloat (point, PresetDocumentKeys::gain, 0.0f);
        p.drive = readFloat (point, PresetDocumentKeys::drive, 0.0f);
        // A point without a satType key reads as "none".
        p.satType = saturationTypeFromString (point.getProperty (PresetDocumentKeys::satType, "none").toString());
        return p;
    }
} // namespace

std::optional<Preset> PresetManager::parsePresetJson (const juce::String& jsonText)
{
    // Empty text is refused before the guard runs.
    if (jsonText.isEmpty() || ! PresetDocumentGuard::isSafeToParse (jsonText))
        return std::nullopt;

    // var::isObject() also holds for arrays; a document needs real JSON objects.
    const auto root = juce::JSON::parse (jsonText);
    // A root that is not an object, such as an array or a scalar, has no DynamicObject.
    if (root.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto document = root.getProperty (PresetDocumentKeys::preset, {});
    if (document.getDynamicObject() == nullptr)
        return std::nullopt;

    Preset preset;
    preset.name = document.getProperty (PresetDocumentKeys::name, "Unnamed").toString();
    preset.numPoints = toIntSaturating (document.getProperty (PresetDocumentKeys::numPoints, 0));

    // When "states" is not an array, the preset has no states. Inside the array, every entry adds
    // one state, and an entry that is not an array adds an empty one. For example, [[p], {}, []]
    // gives three states, and the last two are empty.
    if (const auto* states = document.getProperty (PresetDocumentKeys::states, {}).getArray())
    {
        for (const auto& stateValue : *states)
        {
            PresetState state;
            if (const auto* points = stateValue.getArray())
                for (const auto& point : *points)
                    state.add (readPoint (point));
            preset.states.add (std::move (state));
        }
    }

    const auto modulation = document.getProperty (PresetDocumentKeys::modulation, {});
    // A missing key gives void, so modulation is set only when present, whatever kind of value it
    // holds.
    if (! modulation.isVoid())
        preset.modulation = modulation;

    return preset;
}

juce::String PresetManager::presetToJson (const Preset& preset)
{
    auto* document = new juce::DynamicObject();
    document->setProperty (PresetDocumentKeys::name, preset.name);

    // The category path is written as an array of strings; parsePresetJson does not read it back.
    juce::Array<juce::var> categories;
    for (const auto& category : preset.categoryPath)
        categories.add (category);
    document->setProperty (PresetDocumentKeys::categoryPath, categories);

    document->setProperty (PresetDocumentKeys::numPoints, preset.numPoints);

    document->setProperty (PresetDocumentKeys::states, presetStatesToVar (preset.states));

    // Leaving the key out keeps a void modulation void after a round trip through parsePresetJson.
    if (! preset.modulation.isVoid())
        document->setProperty (PresetDocumentKeys::modulation, preset.modulation);

    auto* root = new juce::DynamicObject();
    // This is the root-object-holding-"preset" shape that parsePresetJson requires.
    root->setProperty (PresetDocumentKeys::preset, juce::var (document));
    return juce::JSON::toString (juce::var (root));
}

} // namespace Vorq
