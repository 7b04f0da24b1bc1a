# Sanitizers apply to the whole build (JUCE included) so that every access is seen.
option(VORQ_FUZZ_TARGETS "Build the fuzz targets for libFuzzer (clang, with VORQ_SANITIZER=address): the whole build is instrumented for it" OFF)

if (VORQ_SANITIZER STREQUAL "address")
    # Without the vptr check: it adds half again to the compile time of every
    # unit that includes JUCE, and a call through a freed object is
    # AddressSanitizer's to find.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif (VORQ_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif (NOT VORQ_SANITIZER STREQUAL "")
    message(FATAL_ERROR "VORQ_SANITIZER must be empty, address or thread")
endif()

# The fuzz targets link JUCE and our code as the unit tests do, so both share
# one instrumented build: everything gets libFuzzer's coverage hooks, which a
# program without libFuzzer (the unit tests) leaves unused.
if (VORQ_FUZZ_TARGETS)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VORQ_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "VORQ_FUZZ_TARGETS needs clang and VORQ_SANITIZER=address")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# clang's undefined-behaviour set also checks float-to-int casts, which g++'s
# does not. JUCE's own sources cast a NaN or huge double to an int (formatting
# a NaN, var's conversions), so the check is left off for them only
# (vorq_juce_module_options): our casts stay checked.
set(VORQ_JUCE_SANITIZER_OPTIONS "")
if (VORQ_SANITIZER STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VORQ_JUCE_SANITIZER_OPTIONS -fno-sanitize=float-cast-overflow)
endif()
