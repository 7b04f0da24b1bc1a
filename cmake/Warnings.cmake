# Our own sources get strict warnings. The flags are the target's, not each
# file's: a file with options of its own cannot be compiled together with
# others of its folder.
set(VORQ_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
function(vorq_strict_warnings target)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VORQ_WARNING_FLAGS}>")
endfunction()
