list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/JsonInputGuard.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Preset.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocument.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetManager.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserPresetsFolder.cpp")
