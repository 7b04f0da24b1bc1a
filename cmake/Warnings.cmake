# Our own sources get strict warnings; JUCE's module sources, compiled in the
# same targets, are not ours to mend and stay quiet. The flags are the
# target's, not each file's: a file with options of its own cannot be
# compiled together with others of its folder.
set(VORQ_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
function(vorq_strict_warnings target)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VORQ_WARNING_FLAGS}>")
    set_source_files_properties(${VORQ_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS -w)
endfunction()
