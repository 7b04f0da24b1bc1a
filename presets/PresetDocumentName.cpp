/*
 * Finds the name of a document's preset without building the document, using a step callback
 * inside JsonInputGuard's single pass. The callback counts container depth and notes whether the
 * root is an object. It tracks whether the walk is inside the root's latest "preset" object and
 * keeps the last string seen at its "name". Any later value under either key replaces the earlier
 * one, as the parser's objects would. A name is returned only when the guard passes, the root
 * value closes and a string name remains.
 */
#include "presets/PresetDocumentName.h"

#include "presets/PresetDocumentGuard.h"
#include "presets/PresetDocumentKeys.h"
#include "text/JsonInputGuard.h"

#include <string>
#include <utility>

namespace Vorq
{

std::optional<juce::String> PresetDocumentName::read (const juce::String& jsonText)
{
    using Step = JsonParserModel::Step;
    // The keys are converted once, for comparison with the parser model's key text.
    static const std::string presetKey (PresetDocumentKeys::preset.toString().toStdString());
    static const std::string nameKey (PresetDocumentKeys::name.toString().toStdString());

    // Which value the key just read names: the root's preset, or that preset's name.
    enum class Keyed { other, preset, name };
    auto keyed = Keyed::other;
    int depth = 0;
    bool rootIsObject = false, rootClosed = false;
    bool inPreset = false; // at depth 2, inside the root's latest "preset" object
    std::optional<std::string> name;

    const bool safe = JsonInputGuard::isSafeToParse (jsonText, PresetDocumentGuard::knownKeys(),
                                                     [&] (JsonParserModel& model, Step step)
    {
        // keyed applies only to the step right after its key; exchanging it back to other here
        // means every later step sees other.
        const auto value = std::exchange (keyed, Keyed::other);

        switch (step)
        {
            case Step::key:
                // Depth 1 is directly inside the root object; depth 2 is directly inside the
                // preset object.
                if (depth == 1 && rootIsObject && model.key() == presetKey)
                    keyed = Keyed::preset;
                else if (depth == 2 && inPreset && model.key() == nameKey)
                    keyed = Keyed::name;
                break;

            case Step::objectStart:
            case Step::arrayStart:
                // The container that opens at depth 0 is the root; a root array never matches a
                // key at depth 1.
                if (depth == 0)
                    rootIsObject = step == Step::objectStart;
                // A later value under the same name replaces the earlier one whole.
                if (value == Keyed::preset)
                    inPreset = step == Step::objectStart;
                // Any container under "preset" or "name" drops a name read so far. For example,
                // {"preset":{"name":"A"},"preset":{}} ends with no name.
                if (value != Keyed::other)
                    name.reset();
                ++depth;
                break;

            case Step::scalar:
                // A scalar "preset", such as "preset": 3, replaces the object entirely.
                if (value == Keyed::preset)
                {
                    inPreset = false;
                    name.reset();
                }
                else if (value == Keyed::name)
                {
                    const auto text = model.stringValue();
                    // A name whose value gives no string text clears any earlier name.
                    name = text.has_value() ? std::optional<std::string> (std::string (*text)) : std::nullopt;
                }
                break;

            case Step::end:
                if (--depth == 0)
                    rootClosed = true;
                // Leaving the preset object ends inPreset. A nested container closing back to
                // depth 2 leaves it set.
                if (depth < 2)
                    inPreset = false;
                break;

            case Step::stopped:
            case Step::refused:
                break;
        }
    });

    // Where the walk stopped before the root value ended, the parser throws.
    if (! safe || ! rootClosed || ! name.has_value())
        return std::nullopt;
    // The name is held as UTF-8 bytes and converted with its explicit length.
    return juce::String::fromUTF8 (name->data(), (int) name->size());
}

} // namespace Vorq
