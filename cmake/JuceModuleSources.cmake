# JUCE's own module sources, compiled inside each target that links a JUCE
# module. They are not ours to mend: they stay quiet. They are most of a cold
# build's work, so a build whose JUCE needs no speed (the sanitizer builds, the
# test host) may compile them at a lower optimisation than the build type's.
file(GLOB_RECURSE VORQ_JUCE_MODULE_SOURCES LIST_DIRECTORIES false
     "${VORQ_JUCE_DIR}/modules/*.cpp" "${VORQ_JUCE_DIR}/modules/*.c" "${VORQ_JUCE_DIR}/modules/*.mm")
# The drawing and window modules: two thirds of JUCE's compile, and code the
# unit tests hardly run.
set(VORQ_JUCE_GUI_SOURCES ${VORQ_JUCE_MODULE_SOURCES})
list(FILTER VORQ_JUCE_GUI_SOURCES INCLUDE REGEX "/modules/juce_(graphics|gui_basics|gui_extra)/")
set(VORQ_JUCE_GUI_OPTIMISATION "" CACHE STRING
    "Optimisation flag for JUCE's juce_graphics, juce_gui_basics and juce_gui_extra in the editions, e.g. -O0 (empty: the build type's)")

# vorq_juce_module_options(<target> [optimisation flag]): the flag given applies
# to every JUCE source of the target; without one, VORQ_JUCE_GUI_OPTIMISATION
# applies to the drawing and window modules. Either comes after the build
# type's flags and so wins.
# JUCE's sources also take VORQ_JUCE_SANITIZER_OPTIONS (cmake/Sanitizers.cmake).
function(vorq_juce_module_options target)
    set(options -w ${VORQ_JUCE_SANITIZER_OPTIONS})
    set_source_files_properties(${VORQ_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS "${options};${ARGN}")
    if (NOT ARGN AND VORQ_JUCE_GUI_OPTIMISATION)
        set_source_files_properties(${VORQ_JUCE_GUI_SOURCES} TARGET_DIRECTORY ${target}
                                    PROPERTIES COMPILE_OPTIONS "${options};${VORQ_JUCE_GUI_OPTIMISATION}")
    endif()
endfunction()
