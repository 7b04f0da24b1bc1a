list(APPEND VORQ_SOURCES "${CMAKE_CURRENT_LIST_DIR}/FrameTransform.cpp" "${CMAKE_CURRENT_LIST_DIR}/SpectrumAnalyser.cpp")
