# Sanitizers apply to the whole build (JUCE included) so that every access is seen.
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
