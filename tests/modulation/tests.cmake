list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/LfoTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EnvelopeFollowerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StepSequencerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MsegTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FiniteOutputTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationManagerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationStateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationStateScanTest.cpp")
# The page's LFO plot and the engine check themselves against one committed table.
list(APPEND VORQ_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/LfoWaveformFixtureTest.cpp")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/LfoWaveformFixtureTest.cpp" PROPERTIES COMPILE_DEFINITIONS
    "VORQ_LFO_WAVEFORM_FIXTURE=\"${CMAKE_SOURCE_DIR}/frontend/test/fixtures/lfo-waveforms.json\"")
# The page's band and modulator fields and the engine check themselves against one committed table of ranges.
list(APPEND VORQ_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/EngineLimitsFixtureTest.cpp")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/EngineLimitsFixtureTest.cpp" PROPERTIES COMPILE_DEFINITIONS
    "VORQ_ENGINE_LIMITS_FIXTURE=\"${CMAKE_SOURCE_DIR}/frontend/test/fixtures/engine-limits.json\"")
