# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program with its log in a file, then prints the log: a
# Windows test under Wine writes nothing to a pipe of its own.
# cmake -DRUN="emulator;program" -DLOG=file -P runlogged.cmake
execute_process(COMMAND ${RUN} -o ${LOG},txt RESULT_VARIABLE result)
if(EXISTS ${LOG})
  file(READ ${LOG} output)
  message("${output}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${RUN}: ${result}")
endif()
