list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/DetachedLaunchTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostLookupTest.cpp")

# The program the launch tests start to see which descriptors it was given;
# next to the test executables. Without a sanitizer's runtime, whose own
# descriptors would be counted as inherited ones.
add_executable(VorqDescriptorLister "${CMAKE_CURRENT_LIST_DIR}/DescriptorLister.cpp")
target_compile_options(VorqDescriptorLister PRIVATE ${VORQ_WARNING_FLAGS} -fno-sanitize=all)
target_link_options(VorqDescriptorLister PRIVATE -fno-sanitize=all)
foreach (edition Pro Free)
    # The test executables are made after this file is read: add the dependency then.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL add_dependencies Vorq${edition}Tests VorqDescriptorLister)")
endforeach()
