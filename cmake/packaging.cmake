# The Debian package (scripts/package builds it): what the install rules put
# in place, that is both programs, the desktop entry, the icon and the
# translation catalogues. dpkg-shlibdeps turns the libraries the programs
# link, Qt's among them, into the package's dependencies.
set(KIPLO_PACKAGE_MAINTAINER "KIPLO maintainers <kiplo@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")
set(KIPLO_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian package (left out when empty)")

# Packing takes what the build made and builds nothing itself (make's
# install and cpack's preinstall would otherwise build every target first):
# scripts/package builds the programs before it packs, and the package test
# packs the tree the suite was built in.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KIPLO")
set(CPACK_PACKAGE_CONTACT "${KIPLO_PACKAGE_MAINTAINER}")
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
if(KIPLO_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KIPLO_PACKAGE_HOMEPAGE}")
endif()
include(CPack)
