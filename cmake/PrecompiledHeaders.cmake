# JUCE's headers are most of the work in each of our translation units (about
# 8 of 10 seconds): every target of ours parses them once, in a precompiled
# header. JUCE's own module sources are compiled as JUCE wrote them, without it.
option(VORQ_PRECOMPILE_HEADERS "Parse JUCE's headers once per target" ON)

# vorq_precompile_headers(<target> [more headers...])
function(vorq_precompile_headers target)
    if (NOT VORQ_PRECOMPILE_HEADERS)
        return()
    endif()
    set(headers <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>
                <juce_gui_extra/juce_gui_extra.h> ${ARGN})
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
    set_source_files_properties(${VORQ_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
