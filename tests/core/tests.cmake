list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_SOURCE_DIR}/AllocationCounter.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioChainTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AudioThreadListenerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ParameterLayoutTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ParameterListenerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationRoutingTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PluginStateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetEditorConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetSwitchTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorShellTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SpectrumReadTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StateFuzzTest.cpp")
