list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/NativeFunctionTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/EnvelopeFollowerFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/ErrorReportFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/LfoFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/ModulationListFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/MsegFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetEditorFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetFunctions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/StepSequencerFunctions.cpp")
