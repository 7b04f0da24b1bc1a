list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/JsonInputGuard.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/JsonKeyLimits.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/JsonParserModel.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp")
