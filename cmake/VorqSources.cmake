# Every folder lists its own sources; each edition's shared-code target compiles them all.
set(VORQ_SOURCES "")
foreach (folder platform text engine presets modulation core editor diagnostics editions)
    include("${CMAKE_SOURCE_DIR}/${folder}/sources.cmake" OPTIONAL)
endforeach()
