# Tests, tools and benchmarks link an edition's shared-code library instead of
# compiling JUCE again: they take its include paths and definitions, and link it.
function(vorq_link_shared_code exe shared)
    target_include_directories(${exe} PRIVATE
        "$<TARGET_PROPERTY:${shared},INCLUDE_DIRECTORIES>"
        "${CMAKE_SOURCE_DIR}")
    target_compile_definitions(${exe} PRIVATE
        "$<TARGET_PROPERTY:${shared},COMPILE_DEFINITIONS>")
    target_link_libraries(${exe} PRIVATE ${shared})
    set_target_properties(${exe} PROPERTIES CXX_STANDARD 20)
endfunction()
