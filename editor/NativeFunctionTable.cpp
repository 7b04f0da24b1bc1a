#include "editor/NativeFunctionTable.h"

#include "editor/natives/PresetEditorFunctions.h"
#include "editor/natives/PresetFunctions.h"

#include <array>

namespace Vorq
{
namespace
{
    // Registration order is part of the page contract: keep rows in place and
    // add each family at its position.
    constexpr auto rows = std::to_array<NativeFunctionRow> ({
        // General and preset functions.
        { "loadPreset", loadPreset },
        // Modulation functions.
        // Page error reports.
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

std::span<const NativeFunctionRow> nativeFunctionTable()
{
    return rows;
}

} // namespace Vorq
