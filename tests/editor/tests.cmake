list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/FrontEndAssetsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PageEventsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WebViewOptionsTest.cpp")
