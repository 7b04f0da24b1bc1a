list(APPEND VORQ_BENCHMARK_SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/ModulatorBenchmark.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationManagerBenchmark.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ModulationBudgetBenchmark.cpp")
