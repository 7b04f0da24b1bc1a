list(APPEND VORQ_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/ConfinedFolder.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DetachedLaunch.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FatalSignals.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HostLookup.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/Platform.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StopSignal.cpp")
