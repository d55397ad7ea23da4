# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the manual page of PROGRAM from its --help and --version (help2man),
# gzip'd as Debian installs manual pages, into OUT.
#   cmake -DHELP2MAN=path -DPROGRAM=path -DNAME=text -DOUT=file.1.gz -P manual_page.cmake
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --name=${NAME} ${PROGRAM}
                OUTPUT_VARIABLE page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed")
endif()
# A heading of the help that holds quotes would end the .SS argument early:
# its inner quotes become roff's own double quote, one a pass.
set(before "")
while(NOT page STREQUAL before)
  set(before "${page}")
  string(REGEX REPLACE "(\n\\.SS \"[^\n\"]*)\"([^\n]*\"\n)" "\\1\\\\(dq\\2" page "${page}")
endwhile()
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${page}")
execute_process(COMMAND gzip -9n -c ${plain} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed")
endif()
