# Benchmarks of the application's connection layer, against the controller emulator.
pellicon_add_bench(bench_xmlrpc ${CMAKE_CURRENT_LIST_DIR}/bench_xmlrpc.cpp)
target_link_libraries(bench_xmlrpc PRIVATE pellicon_test_support)
