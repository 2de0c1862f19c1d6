# Fuzz targets of the application's decoders of outside input.
pellicon_add_fuzzer(fuzz_xmlrpc_response ${CMAKE_CURRENT_LIST_DIR}/fuzz_xmlrpc_response.cpp)
target_link_libraries(fuzz_xmlrpc_response PRIVATE pellicon_core)
pellicon_add_fuzzer(fuzz_pickle ${CMAKE_CURRENT_LIST_DIR}/fuzz_pickle.cpp)
target_link_libraries(fuzz_pickle PRIVATE pellicon_core)
pellicon_add_fuzzer(fuzz_upload_root ${CMAKE_CURRENT_LIST_DIR}/fuzz_upload_root.cpp)
target_link_libraries(fuzz_upload_root PRIVATE pellicon_core)
pellicon_add_fuzzer(fuzz_transfer_names ${CMAKE_CURRENT_LIST_DIR}/fuzz_transfer_names.cpp)
target_link_libraries(fuzz_transfer_names PRIVATE pellicon_core)
