list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/CrashReportFile.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/CrashReporter.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DemangledLength.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/JsonStringLiteral.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MangledNameReckoner.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MangledNameReckonerExpressions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MangledNameReckonerTypes.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PendingReports.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProxySetting.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReportPost.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReportUploader.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StackTraceSymbols.cpp")
