# Fuzz targets of the Zentrio decoders of outside input: Lumexa files and replace-IO files.
pellicon_add_fuzzer(zentrio_lumexa ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/fuzz_lumexa.cpp)
target_link_libraries(zentrio_lumexa PRIVATE zentrio::zentrio)
pellicon_add_fuzzer(zentrio_replace_io ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/fuzz_replace_io.cpp)
target_link_libraries(zentrio_replace_io PRIVATE zentrio::zentrio)
# The network client's answer parsing, fed by a scripted server over socket pairs.
pellicon_add_fuzzer(zentrio_net_client ${CMAKE_CURRENT_SOURCE_DIR}/zentrio/fuzz_net_client.cpp)
target_link_libraries(zentrio_net_client PRIVATE zentrio::zentrio)
target_include_directories(zentrio_net_client PRIVATE ${PROJECT_SOURCE_DIR}/zentrio/src)
