list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/NativeFunctionTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/GeneralFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/UndoFunctions.cpp")
