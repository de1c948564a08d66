# SPDX-License-Identifier: GPL-3.0-or-later
# Who makes KIPLO and where it lives: the one place the package, its
# copyright file and changelog, and the AppStream metadata take the project's
# address from.
set(KIPLO_MAINTAINER "KIPLO developers <kiplo@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian package, and the changelog's signature: name <address>")
set(KIPLO_HOMEPAGE "https://github.com/kiplo/kiplo"
    CACHE STRING "The project's home page: the package's Homepage field and the AppStream metadata")
# The home page's domain in reverse and the program's name: the AppStream id,
# and so the desktop entry's file name (src/app/<id>.desktop).
set(KIPLO_APP_ID io.github.kiplo.kiplo)
# The documentation's pictures as the home page serves them.
string(REGEX REPLACE "^https://github.com/" "https://raw.githubusercontent.com/" KIPLO_SCREENSHOTS_URL
                     "${KIPLO_HOMEPAGE}/main/docs")
# The day this version was released, in the changelog's form (RFC 2822).
set(KIPLO_RELEASE_DATE "Fri, 18 Dec 2026 00:00:00 +0000")
string(REGEX MATCH "^[A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" _ "${KIPLO_RELEASE_DATE}")
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months "${CMAKE_MATCH_2}" _month)
math(EXPR _month "${_month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${_month}" _digits)
if(_digits EQUAL 1)
  set(_month "0${_month}")
endif()
set(KIPLO_RELEASE_ISO_DATE "${CMAKE_MATCH_3}-${_month}-${CMAKE_MATCH_1}")
