list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/ParameterLayoutTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorShellTest.cpp")
