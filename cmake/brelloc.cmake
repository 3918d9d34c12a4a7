# brelloc_test(NAME <name> LABEL unit|peer|gui SOURCES ... LIBS ...)
# One GoogleTest executable, registered test by test so ctest reports each case.
function(brelloc_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_ENV)
    # gtest_discover_tests flattens an ENVIRONMENT list into separate
    # properties, so the environment travels with the test command instead.
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${T_ENV}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# brelloc_platform_layer(<name> SOURCES ... LIBS ...)
# A platform layer is a shared library so that every deliverable sees the same
# process-wide state (the clock, the registry hives, the Windows version).
function(brelloc_platform_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(platform_${name} SHARED ${L_SOURCES})
  add_library(platform::${name} ALIAS platform_${name})
  target_include_directories(platform_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(platform_${name} PUBLIC ${L_LIBS})
endfunction()
