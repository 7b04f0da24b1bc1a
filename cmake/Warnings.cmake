# Our own sources get strict warnings; JUCE's sources, compiled in the same
# targets, keep JUCE's own settings.
set(VORQ_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
function(vorq_strict_warnings)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${VORQ_WARNING_FLAGS})
endfunction()
