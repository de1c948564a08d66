# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DHELP2MAN=... -DPROGRAM=... -DTITLE=... -DLANG=en|ja -DINCLUDE=... -DOUTPUT=....1.gz -P manpage.cmake
# One manual page from the program's own --help and --version in the given
# language, with the hand-written sections of the include file, gzipped as
# Debian wants it (-9n: no name or time stamp, so the build is reproducible).
# The page is titled after the program, not after the name --version prints.
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 "--include=${INCLUDE}"
          "--help-option=--lang ${LANG} --help" "--version-option=--lang ${LANG} --version" ${PROGRAM}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}: ${errors}")
endif()
string(REGEX REPLACE "\n\\.TH KIPLO " "\n.TH ${TITLE} " page "${page}")
get_filename_component(plain ${OUTPUT} NAME_WLE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/${plain} "${page}")
execute_process(COMMAND gzip -9nf ${folder}/${plain} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${folder}/${plain}")
endif()
