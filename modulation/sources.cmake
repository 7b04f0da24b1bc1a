list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/Lfo.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EnvelopeFollower.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StepSequencer.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Mseg.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationManager.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationManagerState.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationStateScan.cpp")
