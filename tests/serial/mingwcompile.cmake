# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles each source with the mingw-w64 compiler; fails on the first error.
file(MAKE_DIRECTORY ${OUT})
set(include_flags)
foreach(dir ${INCLUDES})
  list(APPEND include_flags -I${dir})
endforeach()
foreach(src ${SOURCES})
  get_filename_component(name ${src} NAME_WE)
  execute_process(COMMAND ${CXX} -std=c++17 -Wall -Wextra -Werror -c ${src} ${include_flags} -o ${OUT}/${name}.o
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mingw compile of ${src} failed:\n${out}${err}")
  endif()
endforeach()
message(STATUS "mingw compiled: ${SOURCES}")
