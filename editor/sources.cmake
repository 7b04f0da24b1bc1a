list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/FrontEndAssets.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NativeFunctionTable.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PageEvents.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SinglePageBrowser.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PageResources.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorEditor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WebViewOptions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WindowTestHooks.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/natives/PresetFunctions.cpp")
