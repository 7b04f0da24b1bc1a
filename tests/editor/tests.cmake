list(APPEND VORQ_TEST_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/EnvelopeFollowerFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FrontEndAssetsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/LfoFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationArgumentsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationFunctionsConcurrencyTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationListFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/MsegFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PageEventsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetEditorFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StepSequencerFunctionsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WebViewOptionsTest.cpp")
