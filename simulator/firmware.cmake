# Firmware loaders of the simulated print servers.
add_library(brelloc_sim_firmware STATIC ${CMAKE_CURRENT_LIST_DIR}/src/firmware_loader.cpp)
target_include_directories(brelloc_sim_firmware PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(brelloc_sim_firmware PUBLIC platform::bytes)
set_target_properties(brelloc_sim_firmware PROPERTIES POSITION_INDEPENDENT_CODE ON)

brelloc_test(NAME sim_firmware_loader_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/firmware_loader_test.cpp
  LIBS brelloc_sim_firmware)
