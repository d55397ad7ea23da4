# SPDX-License-Identifier: GPL-2.0-or-later
# Prints a real-mode program's size and its load image size (file minus MZ
# header; a file without the MZ header, such as a boot floppy, only its
# size); fails when the file is larger than MAX_BYTES, if given.
#   cmake -DEXE=path [-DMAX_BYTES=n] -P print_exe_size.cmake
get_filename_component(name ${EXE} NAME)
file(SIZE ${EXE} exeBytes)
file(READ ${EXE} header LIMIT 10 HEX)
if(NOT header MATCHES "^4d5a")
  message(STATUS "${name}: ${exeBytes} bytes")
  return()
endif()
string(SUBSTRING ${header} 16 4 paragraphsHex)
string(SUBSTRING ${paragraphsHex} 0 2 low)
string(SUBSTRING ${paragraphsHex} 2 2 high)
math(EXPR headerBytes "0x${high}${low} * 16")
math(EXPR imageBytes "${exeBytes} - ${headerBytes}")
if(NOT MAX_BYTES)
  message(STATUS "${name}: ${exeBytes} bytes, load image ${imageBytes} bytes")
  return()
endif()
message(STATUS "${name}: ${exeBytes} bytes, load image ${imageBytes} bytes (limit ${MAX_BYTES})")
if(exeBytes GREATER MAX_BYTES)
  math(EXPR kib "${MAX_BYTES} / 1024")
  message(FATAL_ERROR "${name} is larger than ${kib} KiB")
endif()
