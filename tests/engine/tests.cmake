list(APPEND VORQ_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/SpectrumAnalyserTest.cpp")
list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/BandAccuracyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BandTableConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphEQEngineTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphInterpolatorTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessingOrderTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProcessorBandUpdateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SaturationTest.cpp")
# The page's curve and the engine check themselves against one committed table.
list(APPEND VORQ_TEST_SOURCES "${CMAKE_CURRENT_LIST_DIR}/BandCurveFixtureTest.cpp")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/BandCurveFixtureTest.cpp" PROPERTIES COMPILE_DEFINITIONS
    "VORQ_BAND_RESPONSE_FIXTURE=\"${CMAKE_SOURCE_DIR}/frontend/test/fixtures/band-response.json\"")
