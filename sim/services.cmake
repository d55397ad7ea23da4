# The simulated PC BIOS and DOS, and the keystroke script.
add_library(sim_services STATIC
  ${CMAKE_SOURCE_DIR}/sim/bios.cpp
  ${CMAKE_SOURCE_DIR}/sim/keyscript.cpp
  ${CMAKE_SOURCE_DIR}/sim/dos.cpp
  ${CMAKE_SOURCE_DIR}/sim/dos_names.cpp)
target_include_directories(sim_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sim_services PUBLIC sim_board)
target_compile_features(sim_services PUBLIC cxx_std_20)
