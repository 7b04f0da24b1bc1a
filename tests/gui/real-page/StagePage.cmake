# cmake -DPAGE_DIR=<built page> -DDRIVER=<driver.js> -DSTAGE=<folder> -DZIP=<archive> -P StagePage.cmake
# Copies the built page into STAGE, adds the driver, makes index.html load it
# after the page's own script, and zips the folder as the modules' archive.
foreach (variable PAGE_DIR DRIVER STAGE ZIP)
    if (NOT ${variable})
        message(FATAL_ERROR "StagePage.cmake needs -D${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
file(COPY "${PAGE_DIR}/" DESTINATION "${STAGE}")
file(COPY "${DRIVER}" DESTINATION "${STAGE}")
get_filename_component(driver_name "${DRIVER}" NAME)

# Deferred scripts run in document order: the driver starts once the page has booted.
file(READ "${STAGE}/index.html" page)
string(FIND "${page}" "</head>" head_end)
string(FIND "${page}" "app.js" app_script)
if (head_end LESS 0 OR app_script LESS 0 OR app_script GREATER head_end)
    message(FATAL_ERROR "${PAGE_DIR}/index.html does not load app.js in its head: the driver has nowhere to go")
endif()
string(REPLACE "</head>" "<script src=\"${driver_name}\" defer></script>\n</head>" page "${page}")
file(WRITE "${STAGE}/index.html" "${page}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
get_filename_component(zip_folder "${ZIP}" DIRECTORY)
file(MAKE_DIRECTORY "${zip_folder}")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip -- ${files}
                WORKING_DIRECTORY "${STAGE}"
                RESULT_VARIABLE failed)
if (failed)
    message(FATAL_ERROR "could not write ${ZIP}")
endif()
