# Installing Zentrio: the static library and, with ZENTRIO_BUILD_SHARED, a shared one of the same
# name; the headers; a CMake package (find_package(Zentrio)) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(ZENTRIO_BUILD_SHARED "Build Zentrio as a shared library too (for packages)" OFF)
set(zentrio_installed zentrio)
if(ZENTRIO_BUILD_SHARED)
  get_target_property(zentrio_sources zentrio SOURCES)
  add_library(zentrio_shared SHARED ${zentrio_sources})
  target_include_directories(zentrio_shared PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(zentrio_shared PUBLIC cxx_std_20)
  target_link_libraries(zentrio_shared PUBLIC Threads::Threads nlohmann_json::nlohmann_json PRIVATE PkgConfig::INIH)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" zentrio_soversion "${PROJECT_VERSION}")
  set_target_properties(zentrio_shared PROPERTIES OUTPUT_NAME zentrio VERSION ${PROJECT_VERSION}
    SOVERSION ${zentrio_soversion} EXPORT_NAME zentrio_shared)
  list(APPEND zentrio_installed zentrio_shared)
endif()

install(TARGETS ${zentrio_installed} EXPORT ZentrioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zentrio_dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zentrio NAMELINK_COMPONENT zentrio_dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/zentrio DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT zentrio_dev)

set(zentrio_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Zentrio)
install(EXPORT ZentrioTargets NAMESPACE zentrio:: DESTINATION ${zentrio_cmake_dir} COMPONENT zentrio_dev)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/ZentrioConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZentrioConfig.cmake INSTALL_DESTINATION ${zentrio_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZentrioConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZentrioConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ZentrioConfigVersion.cmake
  DESTINATION ${zentrio_cmake_dir} COMPONENT zentrio_dev)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/zentrio.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zentrio.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zentrio.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT zentrio_dev)
