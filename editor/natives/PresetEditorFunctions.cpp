/*
 * Implements the Pro preset editor's page calls and is compiled only when VORQ_EDITION_PRO is set.
 * A session starts with enterEditMode or createNewPreset, which give presetManager a working
 * preset and suspend modulation. The edit handlers change that preset and republish the preview,
 * and saveUserPreset or exitEditMode clear modulationSuspended again. The processor's atomic flags
 * isEditing, editStateIndex and modulationSuspended carry the shared state; each is set with
 * exchange and read with load. Replies are JSON text, objects, booleans or indices, depending on
 * the handler.
 */
#include "editor/natives/PresetEditorFunctions.h"

#if VORQ_EDITION_PRO

#include "core/VorqAudioProcessor.h"
#include "text/NumberText.h"

#include <cmath>
#include <limits>

// Every handler runs on the message thread. Edits go to the working preset;
// the band update on other threads reads only the copy published by
// VorqAudioProcessor::previewWorkingPreset, so every edit made while the
// preview is on republishes it (see core/VorqAudioProcessorPresetEditor.cpp).

namespace Vorq
{

namespace
{
    // The page's numbers as int and float; values beyond the type's range
    // saturate (int) or become infinite (float) instead of undefined behaviour.
    int toInt (const juce::var& value)
    {
        // Example: 3e10 is clamped to 2147483647 and then cast, 2.9 truncates to 2, and NaN gives
        // 0.
        if (value.isDouble())
        {
            const auto d = static_cast<double> (value);
            if (std::isnan (d))
                return 0;
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
        }
        // Ints, bools and other non-double values use juce::var's own conversion.
        return static_cast<int> (value);
    }

    // Text is read through NumberText: juce::var's own reading of it can overflow an int; text
    // that would reads as 0, as text that holds no number does.
    float toFloat (const juce::var& value)
    {
        // Example: the text 1e40 parses to a value above the float maximum and becomes +infinity,
        // while text with no number becomes 0. A NaN fails both comparisons below and stays NaN.
        const auto d = value.isString() ? NumberText::toDouble (value.toString()).value_or (0.0) : static_cast<double> (value);
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        if (d > largest)
            return std::numeric_limits<float>::infinity();
        if (d < -largest)
            return -std::numeric_limits<float>::infinity();
        return (float) d;
    }

    // Returns JSON text holding a preset object with name, numPoints, categoryPath and states, so
    // the page receives a string rather than an object. The var wrappers take reference-counted
    // ownership of both DynamicObjects.
    juce::String workingPresetDocument (const Preset& preset)
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("name", preset.name);
        document->setProperty ("numPoints", preset.numPoints);
        juce::Array<juce::var> categories;
        for (const auto& category : preset.categoryPath)
            categories.add (category);
        document->setProperty ("categoryPath", categories);
        document->setProperty ("states", presetStatesToVar (preset.states));

        auto* root = new juce::DynamicObject();
        root->setProperty ("preset", juce::var (document));
        return juce::JSON::toString (juce::var (root));
    }

    // Unlike workingPresetDocument, this returns an object, unwrapped and without categoryPath.
    juce::var editModeDocument (const Preset& preset)
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("name", preset.name);
        document->setProperty ("numPoints", preset.numPoints);
        document->setProperty ("states", presetStatesToVar (preset.states));
        return juce::var (document);
    }

    // Callers pass jump as true when edit mode starts or ends, and false after single edits.
    void recomputeBands (VorqAudioProcessor& processor, bool jump)
    {
        processor.updateInterpolatedState (processor.getModulatedMorph(), jump);
    }
} // namespace

juce::var createNewPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return R"({"error": "Name and numPoints required"})";

    const auto name = args[0].toString();
    const int numPoints = toInt (args[1]);
    // The range is inclusive. A double such as 2.9 passes as 2 because toInt truncates it, while 1
    // or 17 get the error.
    if (numPoints < 2 || numPoints > 16)
        return R"({"error": "numPoints must be between 2 and 16"})";

    auto& presets = processor.presetManager;
    presets.createWorkingPreset (name, numPoints);
    // Modulation is suspended here, but isEditing is not set.
    processor.modulationSuspended.exchange (true);
    // During editing the new preset plays from the next band update on.
    processor.refreshWorkingPresetPreview();
    return workingPresetDocument (presets.workingPreset);
}

juce::var getWorkingPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    const auto& presets = processor.presetManager;
    // Returns the text null rather than an empty var, so this handler always replies with JSON
    // text.
    if (! presets.hasWorkingPreset)
        return juce::String ("null");
    return workingPresetDocument (presets.workingPreset);
}

juce::var updateEQPoint (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 5)
        return false;

    const int stateIndex = toInt (args[0]);
    const int pointIndex = toInt (args[1]);
    // Arguments 5 and 6 are optional and default to 0 and SaturationType::none.
    const EQPoint point { toFloat (args[2]), toFloat (args[3]), toFloat (args[4]),
                          args.size() > 5 ? toFloat (args[5]) : 0.0f,
                          args.size() > 6 ? saturationTypeFromString (args[6].toString()) : SaturationType::none };

    auto& presets = processor.presetManager;
    auto& states = presets.workingPreset.states;
    // Out-of-range or negative indices, or a missing working preset, leave every state unchanged,
    // yet the reply is still true.
    if (presets.hasWorkingPreset && juce::isPositiveAndBelow (stateIndex, states.size())
        && juce::isPositiveAndBelow (pointIndex, states.getReference (stateIndex).size()))
        states.getReference (stateIndex).set (pointIndex, point);

    // The edit is published and heard at once, with jump false, only in edit mode; otherwise it
    // stays in the working preset.
    if (processor.isEditing.load())
    {
        processor.previewWorkingPreset();
        recomputeBands (processor, false);
    }
    return true;
}

juce::var addState (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // Room for any snapshot the engine plays, reserved before the lock is held.
    PresetState copy;
    copy.ensureStorageAllocated (64);
    bool copied = false;
    {
        // A try-lock never waits: if the other side holds bandSnapshotLock, copied stays false and
        // the first state is used instead.
        const juce::SpinLock::ScopedTryLockType lock (processor.bandSnapshotLock);
        if (lock.isLocked())
        {
            copy.addArray (processor.bandSnapshot);
            copied = true;
        }
    }

    auto& presets = processor.presetManager;
    auto& working = presets.workingPreset;
    // Falls back to a copy of the first state when no snapshot was taken or the snapshot was
    // empty. With no working preset or no states, copy stays empty and the check below returns -1.
    if (! copied || copy.isEmpty())
    {
        copy.clearQuick();
        if (presets.hasWorkingPreset && ! working.states.isEmpty())
            copy = working.states.getFirst();
    }

    // A snapshot of the wrong size is not replaced by the fallback: with numPoints 4 and a
    // six-point snapshot, the reply is -1.
    if (! presets.hasWorkingPreset || copy.size() != working.numPoints)
        return -1;

    working.states.add (copy);
    processor.refreshWorkingPresetPreview();
    // Replies with the new state's index: with three states before the add, the reply is 3.
    return working.states.size() - 1;
}

juce::var removeState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return false;

    const int index = toInt (args[0]);
    auto& presets = processor.presetManager;
    auto& states = presets.workingPreset.states;
    // At least three states are needed, so two always remain; with exactly two states, the removal
    // is refused.
    if (! presets.hasWorkingPreset || states.size() < 3 || ! juce::isPositiveAndBelow (index, states.size()))
        return false;

    states.remove (index);
    processor.refreshWorkingPresetPreview();
    return true;
}

juce::var reorderState (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.size() < 2)
        return false;

    // moveWorkingPresetState decides whether the indices are valid, and only a real move
    // republishes the preview.
    const bool moved = processor.presetManager.moveWorkingPresetState (toInt (args[0]), toInt (args[1]));
    if (moved)
        processor.refreshWorkingPresetPreview();
    return moved;
}

juce::var saveUserPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    // A missing or non-string first argument saves under User.
    const auto categoryPath = (! args.isEmpty() && args[0].isString()) ? args[0].toString() : juce::String ("User");

    auto& presets = processor.presetManager;
    // The current modulation is stored into the working preset first, so the saved file carries
    // it.
    presets.workingPreset.modulation = processor.modulationManager.toVar();
    const auto result = presets.saveWorkingPreset (categoryPath);

    auto* reply = new juce::DynamicObject();
    reply->setProperty ("success", result.wasOk());
    if (result.failed())
        reply->setProperty ("error", result.getErrorMessage());
    else
        reply->setProperty ("path", presets.getWorkingPresetFile (categoryPath).getFullPathName());

    // Runs whether the save succeeded or failed. Modulation resumes either way, and isEditing is
    // left as it was.
    processor.refreshWorkingPresetPreview();
    processor.modulationSuspended.exchange (false);
    return juce::var (reply);
}

juce::var getUserPresetsPath (VorqAudioProcessor&, const juce::Array<juce::var>&)
{
    return PresetManager::getUserPresetsFolder().getFullPathName();
}

juce::var getEditModeStatus (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    auto* status = new juce::DynamicObject();
    const bool editing = processor.isEditing.load();
    status->setProperty ("isEditing", editing);
    if (editing)
    {
        status->setProperty ("presetName", processor.presetManager.workingPreset.name);
        status->setProperty ("stateIndex", processor.editStateIndex.load());
    }
    return juce::var (status);
}

juce::var enterEditMode (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    auto& presets = processor.presetManager;
    // A name that matches no preset leaves any existing working preset in place. With no working
    // preset at all, the reply is an empty var and no flag changes.
    if (! args.isEmpty() && args[0].isString())
        if (const auto* listed = presets.findPreset (args[0].toString()))
            presets.beginEditingPreset (listed);

    if (! presets.hasWorkingPreset)
        return {};

    // The flags are set before the preview is published, and editStateIndex restarts at 0.
    processor.isEditing.exchange (true);
    processor.editStateIndex.exchange (0);
    processor.modulationSuspended.exchange (true);
    processor.previewWorkingPreset();

    recomputeBands (processor, true);
    processor.addBackendLog ("Entered edit mode with live preview for: " + presets.workingPreset.name);
    return editModeDocument (presets.workingPreset);
}

juce::var exitEditMode (VorqAudioProcessor& processor, const juce::Array<juce::var>&)
{
    // Clears the three flags, stops the preview before discarding the working preset, then
    // recomputes with jump true. The reply is true even when edit mode was not on.
    processor.isEditing.exchange (false);
    processor.editStateIndex.exchange (0);
    processor.modulationSuspended.exchange (false);
    processor.stopWorkingPresetPreview();
    processor.presetManager.discardWorkingPreset();

    recomputeBands (processor, true);
    processor.addBackendLog ("Exited edit mode, restored original preset");
    return true;
}

juce::var renameWorkingPreset (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty() || ! args[0].isString())
        return false;

    auto& presets = processor.presetManager;
    // Without a working preset nothing changes, but a string argument still gets true.
    if (presets.hasWorkingPreset)
    {
        presets.workingPreset.name = args[0].toString();
        processor.refreshWorkingPresetPreview();
    }
    return true;
}

juce::var setEditStateIndex (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return false;

    // The index is stored as the page sends it; this handler checks it against no state count.
    const int index = toInt (args[0]);
    processor.editStateIndex.exchange (index);
    processor.addBackendLog ("Edit state index set to: " + juce::String (index));
    return true;
}

juce::var setEditMorphPreview (VorqAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return false;

    // The flag is only logged, not stored. Turning it off while editing recomputes the bands from
    // the current morph with jump false.
    const bool on = static_cast<bool> (args[0]);
    processor.addBackendLog (juce::String ("Morph preview ") + (on ? "enabled" : "disabled"));
    if (! on && processor.isEditing.load())
        recomputeBands (processor, false);
    return true;
}

} // namespace Vorq

#endif
