# The emulated 386 that runs FLASHLDR.EXE against the virtual board.
add_library(sim_emulator STATIC
  ${CMAKE_SOURCE_DIR}/sim/emulator.cpp
  ${CMAKE_SOURCE_DIR}/sim/emulator_loader.cpp)
target_include_directories(sim_emulator PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_features(sim_emulator PUBLIC cxx_std_20)
target_link_libraries(sim_emulator PUBLIC PkgConfig::UNICORN)
foreach(lib sim_services sim_board)
  if(TARGET ${lib})
    target_link_libraries(sim_emulator PUBLIC ${lib})
  endif()
endforeach()
