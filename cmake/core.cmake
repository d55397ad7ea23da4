# The program's core: its folders and their sources and headers, listed once
# for every build that takes the core (the host library, the real-mode
# programs and the freestanding check, the fuzz targets).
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
