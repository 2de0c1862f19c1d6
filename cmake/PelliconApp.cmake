# The desktop application: one static library per layer, and main.cpp.
#
# Folders are layers (README's table). Each folder makes its own libraries with pellicon_layer() and
# names the layers below it that it uses; nothing else is linked into it. An area keeps what needs no
# widget in pellicon_<area>_base (links no Qt Widgets) and its windows in pellicon_<area>.
# Every layer library is linked whole into a small program of its own (<target>_linkcheck), so a use of
# a layer that is not declared below it, upwards or sideways, fails to link in every build.
# Qt's code generators run on the application's own targets only (see pellicon_qt_target).
function(pellicon_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/ui)
endfunction()

# pellicon_layer(<target> LINKS <layers and libraries below it...>)
function(pellicon_layer target)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  add_library(${target} STATIC)
  pellicon_qt_target(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_LINKS})
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  add_executable(${target}_linkcheck ${PROJECT_SOURCE_DIR}/cmake/linkcheck.cpp)
  target_link_libraries(${target}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

include(GNUInstallDirs)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Test LinguistTools)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(ZLIB REQUIRED)
find_package(Qt5Keychain REQUIRED)

# Data files live beside the executable: locale/ and open-source-licenses/.
set(PELLICON_DATA_DIR ${PROJECT_BINARY_DIR})

# From the bottom: connection (pellicon_core, no widgets), widgets (shared by all areas) beside fleet (many
# controllers at once, no widgets) and iodata (IO descriptions and the value codec, no widgets), the areas' windows and the command line (each on its own), app
# (start-up and the main window).
# A manual page goes in compressed, as Debian policy asks (gzip -n: the same bytes every build).
function(pellicon_install_man_page source)
  get_filename_component(name ${source} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
    COMMAND gzip -9nc ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT pellicon)
endfunction()

add_subdirectory(connection)
add_subdirectory(widgets)
add_subdirectory(fleet)
add_subdirectory(iodata)
add_subdirectory(connections)
add_subdirectory(admin)
add_subdirectory(transfer)
add_subdirectory(watch)
add_subdirectory(simulator)
add_subdirectory(mqtt)
add_subdirectory(overview)
add_subdirectory(cli)
add_subdirectory(app)

add_executable(pellicon app/main.cpp)
target_link_libraries(pellicon PRIVATE pellicon_app)
set_target_properties(pellicon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PELLICON_DATA_DIR})

# Translation catalogues, compiled into <build>/locale
file(GLOB PELLICON_TS_FILES ${PROJECT_SOURCE_DIR}/locale/*.ts)
set_source_files_properties(${PELLICON_TS_FILES} PROPERTIES OUTPUT_LOCATION ${PELLICON_DATA_DIR}/locale)
qt5_add_translation(PELLICON_QM_FILES ${PELLICON_TS_FILES})
add_custom_target(pellicon_translations ALL DEPENDS ${PELLICON_QM_FILES})

# Open-source licence text and list, shipped beside the program
file(GLOB PELLICON_OSS_FILES ${PROJECT_SOURCE_DIR}/open-source-licenses/*)
foreach(f ${PELLICON_OSS_FILES})
  get_filename_component(n ${f} NAME)
  configure_file(${f} ${PELLICON_DATA_DIR}/open-source-licenses/${n} COPYONLY)
endforeach()

# lupdate refreshes the catalogues from the sources: cmake --build . --target pellicon_lupdate
# Only the area folders that exist are scanned; lupdate stops at a missing one.
set(PELLICON_LUPDATE_DIRS "")
foreach(area app connection widgets fleet iodata connections admin transfer watch simulator mqtt overview cli ui)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${area})
    list(APPEND PELLICON_LUPDATE_DIRS ${PROJECT_SOURCE_DIR}/${area})
  endif()
endforeach()
add_custom_target(pellicon_lupdate
  COMMAND Qt5::lupdate -no-obsolete -locations none ${PELLICON_LUPDATE_DIRS}
          -ts ${PELLICON_TS_FILES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# Installed layout (GNUInstallDirs): the program in bin/, its data in share/pellicon/ (found
# there by app/DataFiles), and what the desktop needs to offer it: menu entry, icon, AppStream
# metadata, man page.
install(TARGETS pellicon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pellicon)
install(FILES ${PELLICON_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/pellicon/locale COMPONENT pellicon)
install(FILES ${PELLICON_OSS_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/pellicon/open-source-licenses COMPONENT pellicon)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/lumexa/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pellicon/examples/lumexa
  COMPONENT pellicon FILES_MATCHING PATTERN "*.rsc")
set(PELLICON_APP_ID org.pellicon.Pellicon)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${PELLICON_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT pellicon)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/pellicon-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME pellicon.png COMPONENT pellicon)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/pellicon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT pellicon)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${PELLICON_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/${PELLICON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${PELLICON_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT pellicon)
configure_file(${PROJECT_SOURCE_DIR}/packaging/pellicon.1 ${PROJECT_BINARY_DIR}/packaging/pellicon.1 @ONLY)
pellicon_install_man_page(${PROJECT_BINARY_DIR}/packaging/pellicon.1)
