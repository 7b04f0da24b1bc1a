# Most of the time of each of our translation units goes to loading JUCE's
# precompiled header, some 400 MB mapped afresh every time, and to compiling
# the same JUCE and GoogleTest templates again: compiled up to eight files of a
# folder at a time, a cold build of our sources and tests takes a fifth of the
# processor time. JUCE's own module sources stay one unit each.
option(VORQ_UNITY_BUILD "Compile our sources a few files of a folder at a time" ON)

# vorq_unity_build(<target> <sources...>)
function(vorq_unity_build target)
    if (NOT VORQ_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach (source ${ARGN})
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        get_filename_component(folder "${path}" DIRECTORY)
        file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${folder}")
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if (NOT DEFINED count_${key})
            set(count_${key} 0)
        endif()
        math(EXPR batch "${count_${key}} / 8")
        math(EXPR count_${key} "${count_${key}} + 1")
        set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${batch}")
    endforeach()
endfunction()
