#include "editor/NativeFunctionTable.h"

#include "editor/natives/GeneralFunctions.h"
#include "editor/natives/PresetFunctions.h"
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
        // Page error reports.
#if VORQ_EDITION_PRO
        // Preset editor (Pro only).
#endif
    });
}

std::span<const NativeFunctionRow> nativeFunctionTable()
{
    return rows;
}

} // namespace Vorq
