# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building the Windows programs on Linux with mingw-w64 (posix threads,
# which std::thread and std::mutex need). KIPLO_QT_MINGW names the static Qt
# for that target (scripts/windows-qt prints it); scripts/windows passes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The toolchain file is read again for every try-compile: keep the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIPLO_QT_MINGW)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KIPLO_QT_MINGW})
set(CMAKE_PREFIX_PATH ${KIPLO_QT_MINGW}/lib/cmake)
# Host programs (lrelease, wine) from the build machine; libraries and headers
# only from the target's root.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
