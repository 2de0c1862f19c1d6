# The desktop application: two static libraries that the tests link, and main.cpp.
#   pellicon_core - everything that needs no widget (settings, connection layer, codecs)
#   pellicon_gui  - windows and dialogs
# Qt's code generators run on the application's own targets only (see pellicon_qt_target).
function(pellicon_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/ui)
endfunction()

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

add_library(pellicon_core STATIC)
target_include_directories(pellicon_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellicon_core PUBLIC Qt5::Core Qt5::Network PkgConfig::CURL PkgConfig::INIH PkgConfig::LIBSSH)
target_link_libraries(pellicon_core PUBLIC ${QTKEYCHAIN_LIBRARIES})
# The local simulator runs on the IO library.
target_link_libraries(pellicon_core PUBLIC zentrio::zentrio)
target_link_libraries(pellicon_core PUBLIC PkgConfig::LIBARCHIVE ZLIB::ZLIB)
target_compile_definitions(pellicon_core PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

add_library(pellicon_gui STATIC)
pellicon_qt_target(pellicon_core)
pellicon_qt_target(pellicon_gui)
target_include_directories(pellicon_gui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellicon_gui PUBLIC pellicon_core Qt5::Widgets)
target_compile_definitions(pellicon_gui PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# Folders are layers, from the bottom: connection (no widgets), widgets (shared by all areas),
# the areas' windows (watch, ...), app (start-up and the main window).
add_subdirectory(connection)
add_subdirectory(widgets)
add_subdirectory(connections)
add_subdirectory(admin)
add_subdirectory(transfer)
add_subdirectory(watch)
add_subdirectory(simulator)
add_subdirectory(app)

add_executable(pellicon app/main.cpp)
target_link_libraries(pellicon PRIVATE pellicon_gui)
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
foreach(area app connection widgets connections admin transfer watch simulator ui)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${area})
    list(APPEND PELLICON_LUPDATE_DIRS ${PROJECT_SOURCE_DIR}/${area})
  endif()
endforeach()
add_custom_target(pellicon_lupdate
  COMMAND Qt5::lupdate -no-obsolete -locations none ${PELLICON_LUPDATE_DIRS}
          -ts ${PELLICON_TS_FILES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
