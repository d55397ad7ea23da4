# SPDX-License-Identifier: GPL-2.0-or-later
# The program's core: its folders and their sources and headers, listed once
# for every build that takes the core (the host library, the real-mode
# programs and the freestanding check, the fuzz targets), and the host
# binding: the core holds its platform by the interfaces, bound at run time,
# on every build but a real-mode program's (which puts its own folder with a
# bound_platform.h on the include path instead).
include_guard(GLOBAL)
get_filename_component(CORE_TREE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CORE_FOLDERS platform app console board ops)
set(CORE_SOURCES)
set(CORE_HEADERS)
foreach(folder IN LISTS CORE_FOLDERS)
  file(GLOB sources CONFIGURE_DEPENDS ${CORE_TREE}/${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CORE_TREE}/${folder}/*.h)
  list(APPEND CORE_SOURCES ${sources})
  list(APPEND CORE_HEADERS ${headers})
endforeach()
# By path, whatever the folders' order: the order FLASHLDR.EXE is linked in.
list(SORT CORE_SOURCES)
list(SORT CORE_HEADERS)
set(HOST_BINDING_DIR ${CORE_TREE}/platform/interfaces)
file(GLOB HOST_BINDING_SOURCES CONFIGURE_DEPENDS ${HOST_BINDING_DIR}/*.cpp)
file(GLOB HOST_BINDING_HEADERS CONFIGURE_DEPENDS ${HOST_BINDING_DIR}/*.h)
