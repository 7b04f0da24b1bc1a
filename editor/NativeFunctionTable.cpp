/*
 * Holds the page's native functions as one constant array of name and handler rows and hands it
 * out as a read-only span. std::to_array takes its length from the brace list, so adding a row
 * needs no count anywhere else. Each brace builds a NativeFunctionRow, so a handler whose
 * signature does not convert to NativeHandler is a compile error, not a runtime failure. The Pro
 * preset-editor rows are compiled in only when VORQ_EDITION_PRO is nonzero. They come after every
 * shared row, so each shared row has the same index in both editions. Nothing here calls a
 * handler; lookup and dispatch by name happen wherever the span is read.
 */
#include "editor/NativeFunctionTable.h"

#include "editor/natives/EnvelopeFollowerFunctions.h"
#include "editor/natives/ErrorReportFunctions.h"
#include "editor/natives/GeneralFunctions.h"
#include "editor/natives/LfoFunctions.h"
#include "editor/natives/ModulationListFunctions.h"
#include "editor/natives/MsegFunctions.h"
#include "editor/natives/PresetEditorFunctions.h"
#include "editor/natives/PresetFunctions.h"
#include "editor/natives/StepSequencerFunctions.h"
#include "editor/natives/UndoFunctions.h"

#include <array>

namespace Vorq
{
namespace
{
    // Registration order is part of the page contract: keep rows in place and
    // add each family at its position.
    constexpr auto rows = std::to_array<NativeFunctionRow> ({
        // General and preset functions.
        { "sayHello", sayHello },
        { "getPresetNames", getPresetNames },
        { "getCurrentPresetName", getCurrentPresetName },
        { "getCurrentPresetData", getCurrentPresetData },
        { "loadPreset", loadPreset },
        { "getBackendLogs", getBackendLogs },
        { "getModulationSidebarCollapsed", getModulationSidebarCollapsed },
        { "setModulationSidebarCollapsed", setModulationSidebarCollapsed },
        { "rescanPresets", rescanPresets },
        { "openUrlInBrowser", openUrlInBrowser },
        { "revealUserPresetsFolder", revealUserPresetsFolder },
        { "undo", undo },
        { "redo", redo },
        { "getUndoRedoState", getUndoRedoState },
        // Modulation functions.
        { "getModulators", getModulators },
        { "addModulator", addModulator },
        { "removeModulator", removeModulator },
        { "setModulatorConfig", setModulatorConfig },
        { "addModulatorTarget", addModulatorTarget },
        { "removeModulatorTarget", removeModulatorTarget },
        { "setModulatorTargetDepth", setModulatorTargetDepth },
        { "getModulatorLfoValue", getModulatorLfoValue },
        { "hasModulatorsFor", hasModulatorsFor },
        { "getModulationOffsets", getModulationOffsets },
        { "addEnvelopeFollower", addEnvelopeFollower },
        { "removeEnvelopeFollower", removeEnvelopeFollower },
        { "setEnvelopeFollowerConfig", setEnvelopeFollowerConfig },
        { "addEnvelopeFollowerTarget", addEnvelopeFollowerTarget },
        { "removeEnvelopeFollowerTarget", removeEnvelopeFollowerTarget },
        { "setEnvelopeFollowerTargetDepth", setEnvelopeFollowerTargetDepth },
        { "getEnvelopeFollowerValue", getEnvelopeFollowerValue },
        { "getSidechainStatus", getSidechainStatus },
        { "addStepSequencer", addStepSequencer },
        { "removeStepSequencer", removeStepSequencer },
        { "setStepSequencerConfig", setStepSequencerConfig },
        { "setStepSequencerStepValue", setStepSequencerStepValue },
        { "getStepSequencerStepValue", getStepSequencerStepValue },
        { "addStepSequencerTarget", addStepSequencerTarget },
        { "removeStepSequencerTarget", removeStepSequencerTarget },
        { "setStepSequencerTargetDepth", setStepSequencerTargetDepth },
        { "getStepSequencerValue", getStepSequencerValue },
        { "addMSEG", addMSEG },
        { "removeMSEG", removeMSEG },
        { "setMSEGConfig", setMSEGConfig },
        { "setMSEGPoints", setMSEGPoints },
        { "addMSEGPoint", addMSEGPoint },
        { "removeMSEGPoint", removeMSEGPoint },
        { "updateMSEGPoint", updateMSEGPoint },
        { "addMSEGTarget", addMSEGTarget },
        { "removeMSEGTarget", removeMSEGTarget },
        { "setMSEGTargetDepth", setMSEGTargetDepth },
        { "getMSEGValue", getMSEGValue },
        // Page error reports.
        { "reportJsError", reportJsError },
#if VORQ_EDITION_PRO
        // Preset editor (Pro only).
        { "createNewPreset", createNewPreset },
        { "getWorkingPreset", getWorkingPreset },
        { "updateEQPoint", updateEQPoint },
        { "addState", addState },
        { "removeState", removeState },
        { "reorderState", reorderState },
        { "saveUserPreset", saveUserPreset },
        { "getUserPresetsPath", getUserPresetsPath },
        { "getEditModeStatus", getEditModeStatus },
        { "enterEditMode", enterEditMode },
        { "exitEditMode", exitEditMode },
        { "renameWorkingPreset", renameWorkingPreset },
        { "setEditStateIndex", setEditStateIndex },
        { "setEditMorphPreview", setEditMorphPreview },
#endif
    });
}

// The span's length is the row count of the edition being built, and it differs between editions.
// Callers iterate the span rather than assume a size or a position for a Pro row.
std::span<const NativeFunctionRow> nativeFunctionTable()
{
    // The array is a constexpr object at namespace scope, so it has static storage duration and
    // the span stays valid for the whole program. The conversion from std::array to std::span of
    // const rows takes the array's data pointer and size without copying any row.
    return rows;
}

} // namespace Vorq
