# Zentrio benchmarks: whole-image operations and IO access beside raw baselines.
pellicon_add_bench(bench_zentrio ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/bench_zentrio.cpp)
target_link_libraries(bench_zentrio PRIVATE zentrio::zentrio)
