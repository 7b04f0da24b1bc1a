list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/LfoTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EnvelopeFollowerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StepSequencerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MsegTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FiniteOutputTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationManagerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationStateTest.cpp")
