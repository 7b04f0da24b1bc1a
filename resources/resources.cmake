# Factory presets, compiled once and linked into both editions.
# The generator keeps the byte order of file names; list(SORT) matches it.
file(GLOB VORQ_PRESET_FILES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/presets/*.json")
list(SORT VORQ_PRESET_FILES)
if (VORQ_PRESET_FILES)
    juce_add_binary_data(VorqFactoryPresets SOURCES ${VORQ_PRESET_FILES})
    set_target_properties(VorqFactoryPresets PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
