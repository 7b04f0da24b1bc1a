list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/NativeFunctionTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetEditorFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetFunctions.cpp")
