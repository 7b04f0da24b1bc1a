list(APPEND VORQ_SOURCES "${CMAKE_CURRENT_LIST_DIR}/FrameTransform.cpp" "${CMAKE_CURRENT_LIST_DIR}/SpectrumAnalyser.cpp")
list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/BandTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Biquad.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphEQEngine.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MorphInterpolator.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Saturation.cpp")
# Without trapping math the compiler may evaluate both sides of the curves'
# selects, so the per-sample stage loops vectorise; results are unchanged.
set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/Saturation.cpp" APPEND PROPERTY COMPILE_OPTIONS -fno-trapping-math)
