list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/AudioChainStages.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PresetChangeAction.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ParameterLogQueue.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SharedConstants.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorAudio.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorBands.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorParameters.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorPresetEditor.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorPresets.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorSpectra.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorState.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/VorqAudioProcessorWrapper.cpp")
