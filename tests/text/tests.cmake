list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/JsonInputGuardTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/JsonParserModelTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NumberTextTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Utf8Test.cpp")
