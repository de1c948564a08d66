# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (scripts/package builds it): what the install rules put
# in place, that is both programs, their manual pages, the desktop entry, the
# icon, the AppStream metadata, the bash completion and the translation
# catalogues, and here the copyright file and the changelog Debian asks of
# every package. dpkg-shlibdeps turns the libraries the programs link, Qt's
# among them, into the package's dependencies. The maintainer and home page
# are set in identity.cmake.

# The version carries no Debian revision: a native package, whose changelog
# is changelog.gz. gzip -9n leaves out the name and time stamp, so that the
# package is the same from one build to the next.
if(UNIX AND NOT APPLE)
  include(GNUInstallDirs)
  configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/debian/changelog RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${CMAKE_BINARY_DIR}/debian/changelog")
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kiplo)
endif()

# Packing takes what the build made and builds nothing itself (make's
# install and cpack's preinstall would otherwise build every target first):
# scripts/package builds the programs before it packs, and the package test
# packs the tree the suite was built in.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KIPLO")
set(CPACK_PACKAGE_CONTACT "${KIPLO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for AVR microcontrollers over a serial port")
# Lines of a Debian description stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Writes firmware images into the flash and EEPROM of AVR microcontrollers,\n"
       "verifies them and reads them back, reads and writes the fuse bytes and\n"
       "talks to the running firmware, through a small bridge device, over the\n"
       "modem lines of a serial port or through an Arduino board (STK500 version 1).\n"
       "A window (kiplo) and a command-line tool for scripts (kiplo-cli); a built-in\n"
       "simulated chip stands in for hardware. Messages in Japanese and English.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KIPLO_HOMEPAGE}")
include(CPack)
