list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/CrashChildTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/CrashReporterTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/CrashReportFileTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ErrorReportFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ReportUploadTest.cpp")

# The processes the crash tests make crash: one per edition, next to its test
# executable. Like the plug-in module, they export none of their functions:
# the stack trace names them from the file's full symbol table.
foreach (edition Pro Free)
    set(child Vorq${edition}CrashChild)
    add_executable(${child} "${CMAKE_CURRENT_LIST_DIR}/CrashChild.cpp")
    vorq_link_shared_code(${child} Vorq${edition})
    target_compile_options(${child} PRIVATE ${VORQ_WARNING_FLAGS})
    # The test executables are made after this file is read: add the dependency then.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL add_dependencies Vorq${edition}Tests ${child})")
endforeach()
