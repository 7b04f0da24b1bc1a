list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/Preset.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocument.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocumentGuard.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocumentName.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetManager.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetManagerWorkingPreset.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PublishedPreset.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TextFileReplacement.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserPresetPaths.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserPresetsFolder.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WrittenFileRemoval.cpp")
