list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/CrashReportFile.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/CrashReporter.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PendingReports.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ProxySetting.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReportPost.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReportUploader.cpp")
