# Zentrio benchmarks: whole-image operations and IO access beside raw baselines.
pellicon_add_bench(bench_zentrio ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/bench_zentrio.cpp)
target_link_libraries(bench_zentrio PRIVATE zentrio::zentrio)
# Synchronisation pass, event latency and cycle jitter beside raw baselines.
pellicon_add_bench(bench_zentrio_sync ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/bench_zentrio_sync.cpp)
target_link_libraries(bench_zentrio_sync PRIVATE zentrio::zentrio)
target_include_directories(bench_zentrio_sync PRIVATE ${PROJECT_SOURCE_DIR}/zentrio/src)
# The network process image against the process-image server, beside bare round trips and a local file.
pellicon_add_bench(bench_zentrio_net ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/bench_zentrio_net.cpp)
target_link_libraries(bench_zentrio_net PRIVATE zentrio::zentrio)
target_include_directories(bench_zentrio_net PRIVATE ${PROJECT_SOURCE_DIR}/zentrio/src)
target_compile_definitions(bench_zentrio_net PRIVATE ZENTRIO_PROCIMG_SERVER="${PROJECT_SOURCE_DIR}/tools/procimg_server.py")
# A Python cycle through the Python module beside plain Python over the image file and beside C++.
if(TARGET zentrio_python)
  # Imported targets are local to the folder that found them.
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 CONFIG REQUIRED)
  pellicon_add_bench(bench_zentrio_python ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/bench_zentrio_python.cpp)
  target_link_libraries(bench_zentrio_python PRIVATE zentrio::zentrio pybind11::embed)
  target_compile_definitions(bench_zentrio_python PRIVATE ZENTRIO_PYTHON_DIR="${ZENTRIO_PYTHON_DIR}")
  add_dependencies(bench_zentrio_python zentrio_python)
endif()
