list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/FilterResponse.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FactoryPresetSoundTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FactoryPresetTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FactoryLibraryTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostileDocumentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocumentGuardTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocumentNameTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetDocumentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UserPresetDiskTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WorkingPresetTest.cpp")

# The committed factory documents must be exactly what their design source writes.
find_package(Python3 COMPONENTS Interpreter)
if (Python3_Interpreter_FOUND)
    add_test(NAME FactoryPresetsRegenerate
             COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/check_factory_presets_regenerate.py"
                     "${CMAKE_SOURCE_DIR}")
    set_tests_properties(FactoryPresetsRegenerate PROPERTIES LABELS unit)
endif()
