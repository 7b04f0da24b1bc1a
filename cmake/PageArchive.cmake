# The front-end archive and the fallback page that every module carries in the
# "Assets" folder next to its .so. The archive packages the built page when
# there is one, else our own bridge page, so a module never ships without a
# working window.
set(VORQ_PAGE_DIR "${CMAKE_SOURCE_DIR}/frontend/dist" CACHE PATH
    "Built front-end page to package (index.html at its root); re-run CMake after building it")
set(VORQ_PAGE_ARCHIVE_NAME "vorq-gui-${VORQ_VERSION}.zip")
set(VORQ_FALLBACK_PAGE "${CMAKE_SOURCE_DIR}/editor/assets/webviewplugin-gui-fallback.html")

# vorq_add_page_archive(<target> <zip> <page dir>): <target> zips every file
# under <page dir>, named by its path below it, and rebuilds when one changes.
function(vorq_add_page_archive target zip page_dir)
    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${page_dir}" "${page_dir}/*")
    list(SORT page_files)
    list(TRANSFORM page_files PREPEND "${page_dir}/" OUTPUT_VARIABLE page_paths)
    add_custom_command(OUTPUT "${zip}"
        COMMAND "${CMAKE_COMMAND}" -E rm -f "${zip}"
        COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip -- ${page_files}
        WORKING_DIRECTORY "${page_dir}"
        DEPENDS ${page_paths}
        COMMENT "Packaging the page in ${page_dir}"
        VERBATIM)
    add_custom_target(${target} DEPENDS "${zip}")
endfunction()

if (EXISTS "${VORQ_PAGE_DIR}/index.html")
    set(VORQ_PAGE_SOURCE "${VORQ_PAGE_DIR}")
else()
    message(STATUS "No built page in ${VORQ_PAGE_DIR}: the modules carry the bridge page")
    set(VORQ_PAGE_SOURCE "${CMAKE_SOURCE_DIR}/editor/bridge-page")
endif()
set(VORQ_PAGE_ARCHIVE "${CMAKE_BINARY_DIR}/page/${VORQ_PAGE_ARCHIVE_NAME}")
vorq_add_page_archive(VorqPageArchive "${VORQ_PAGE_ARCHIVE}" "${VORQ_PAGE_SOURCE}")

# vorq_add_module_assets(<plug-in target> <product name>): puts the archive and
# the fallback page into the module's bundle before the module is linked.
function(vorq_add_module_assets target product)
    set(assets "${CMAKE_BINARY_DIR}/${target}_artefacts/$<CONFIG>/VST3/${product}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/Assets")
    add_custom_target(${target}_Assets
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${assets}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${VORQ_PAGE_ARCHIVE}" "${VORQ_FALLBACK_PAGE}" "${assets}/"
        DEPENDS VorqPageArchive "${VORQ_FALLBACK_PAGE}"
        VERBATIM)
    add_dependencies(${target}_VST3 ${target}_Assets)
endfunction()
