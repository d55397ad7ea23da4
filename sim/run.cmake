# The run of the program on the virtual PC: native binding, results.
add_library(sim_run STATIC
  ${CMAKE_SOURCE_DIR}/sim/cp437.cpp
  ${CMAKE_SOURCE_DIR}/sim/native_platform.cpp
  ${CMAKE_SOURCE_DIR}/sim/report.cpp
  ${CMAKE_SOURCE_DIR}/sim/run.cpp
  ${CMAKE_SOURCE_DIR}/sim/virtual_pc.cpp)
target_include_directories(sim_run PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sim_run PUBLIC flashcore nlohmann_json::nlohmann_json OpenSSL::Crypto)
if(NOT TARGET sim_emulator)
  target_compile_definitions(sim_run PRIVATE FLASHSIM_NO_EMULATOR)
endif()
foreach(lib sim_emulator sim_services sim_board)
  if(TARGET ${lib})
    target_link_libraries(sim_run PUBLIC ${lib})
  endif()
endforeach()
