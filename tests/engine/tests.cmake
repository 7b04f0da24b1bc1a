list(APPEND VORQ_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/SpectrumAnalyserTest.cpp")
list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/BandAccuracyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BandTableConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphEQEngineTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphInterpolatorTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessingOrderTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorBandUpdateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SaturationTest.cpp")
