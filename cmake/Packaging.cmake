# Debian packages with CPack (scripts/package): pellicon (the program), libzentrio<soversion>
# (Zentrio's shared library), libzentrio-dev (headers, static library, CMake and pkg-config
# files) and, where the bindings are built, python3-zentrio. The version is the project's own.
# Run-time dependencies are computed by dpkg-shlibdeps. Descriptions: CPack indents the lines
# after the synopsis itself.
include(GNUInstallDirs)
string(REGEX MATCH "^[0-9]+\\.[0-9]+" pellicon_soversion "${PROJECT_VERSION}")
set(pellicon_packages pellicon "libzentrio${pellicon_soversion}" libzentrio-dev)
set(pellicon_components pellicon zentrio zentrio_dev)
if(TARGET zentrio_python)
  list(APPEND pellicon_packages python3-zentrio)
  list(APPEND pellicon_components zentrio_python)
endif()

# Every package carries its copyright file and a compressed changelog, as Debian policy asks.
foreach(package component IN ZIP_LISTS pellicon_packages pellicon_components)
  set(PKG ${package})
  set(doc ${PROJECT_BINARY_DIR}/packaging/doc/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${doc}/copyright COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.Debian.gz
    COMMAND gzip -9nkf ${doc}/changelog.Debian DEPENDS ${doc}/changelog.Debian)
  list(APPEND pellicon_changelogs ${doc}/changelog.Debian.gz)
  install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}/../${package}
    COMPONENT ${component})
endforeach()
add_custom_target(pellicon_package_docs ALL DEPENDS ${pellicon_changelogs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellicon)
set(CPACK_PACKAGE_VENDOR "The Pellicon developers")
set(CPACK_PACKAGE_CONTACT "The Pellicon developers <dev@pellicon.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pellicon.org/")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${pellicon_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PELLICON_PACKAGE_NAME pellicon)
set(CPACK_DEBIAN_PELLICON_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_PELLICON_DESCRIPTION "run, watch and administer Orvo industrial controllers
Pellicon connects to the Kelmond service of Orvo controllers over TCP, a local
socket or an SSH tunnel. It starts and stops the control program, follows the
logs, edits the service's options, access lists and MQTT settings, moves
programs and files, shows every input and output of the process image live,
and simulates a controller on a plain file.")
# Found at run time rather than linked: the platform plugin's X libraries come with Qt's GUI
# package; the credential store is reached over D-Bus.
set(CPACK_DEBIAN_PELLICON_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, avahi-daemon")

set(CPACK_DEBIAN_ZENTRIO_PACKAGE_NAME "libzentrio${pellicon_soversion}")
set(CPACK_DEBIAN_ZENTRIO_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_ZENTRIO_DESCRIPTION "IO library for control programs on Orvo controllers
Zentrio reads the Lumexa hardware configuration, builds devices and IOs over
the shared 4096-byte process image, synchronises it, delivers change events
and runs cyclic control loops. This package holds the shared library.")

# The dynamic linker's cache is refreshed by dpkg's ldconfig trigger; our own (empty)
# maintainer scripts keep CPack from writing ldconfig calls into them.
set(CPACK_DEBIAN_ZENTRIO_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/libzentrio/triggers
  ${PROJECT_SOURCE_DIR}/packaging/libzentrio/postinst
  ${PROJECT_SOURCE_DIR}/packaging/libzentrio/postrm)

set(CPACK_DEBIAN_ZENTRIO_DEV_PACKAGE_NAME libzentrio-dev)
set(CPACK_DEBIAN_ZENTRIO_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_ZENTRIO_DEV_DEPENDS zentrio)
set(CPACK_DEBIAN_ZENTRIO_DEV_PACKAGE_DEPENDS "nlohmann-json3-dev, libinih-dev, pkgconf | pkg-config")
set(CPACK_COMPONENT_ZENTRIO_DEV_DESCRIPTION "IO library for control programs on Orvo controllers (development files)
Zentrio reads the Lumexa hardware configuration, builds devices and IOs over
the shared 4096-byte process image, synchronises it, delivers change events
and runs cyclic control loops. This package holds the headers, the static
library, the CMake package (find_package(Zentrio)) and the pkg-config file.")

set(CPACK_DEBIAN_ZENTRIO_PYTHON_PACKAGE_NAME python3-zentrio)
set(CPACK_DEBIAN_ZENTRIO_PYTHON_PACKAGE_SECTION python)
# The module's ABI is that of one Python version, as Debian's own extension packages say it.
string(REPLACE "." ";" python_version "${ZENTRIO_PYTHON_VERSION}")
list(GET python_version 0 python_major)
list(GET python_version 1 python_minor)
math(EXPR python_next_minor "${python_minor} + 1")
set(CPACK_DEBIAN_ZENTRIO_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${python_major}.${python_minor}~), python3 (<< ${python_major}.${python_next_minor})")
set(CPACK_COMPONENT_ZENTRIO_PYTHON_DESCRIPTION "IO library for control programs on Orvo controllers (Python module)
Zentrio reads the Lumexa hardware configuration, builds devices and IOs over
the shared 4096-byte process image, synchronises it, delivers change events
and runs cyclic control loops. This package holds the module zentrio for
Python 3, with its type stubs.")

include(CPack)
