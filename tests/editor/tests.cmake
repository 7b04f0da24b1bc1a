list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/GeneralFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NativeFunctionTableTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PageStateConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetRepliesTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UndoFunctionsTest.cpp")
