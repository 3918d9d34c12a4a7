set(BRELLOC_OFFSCREEN "offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/offscreen-screen.json")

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
  if(T_LABEL STREQUAL "gui")
    # Every screenshot a gui test saves is checked as a person would see it.
    list(APPEND T_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/layout_reporter.cpp)
    if(NOT "ui_objects" IN_LIST T_LIBS AND NOT "platform_ui_objects" IN_LIST T_LIBS)
      list(APPEND T_LIBS platform::ui)
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  # Offscreen windows open on a screen of a common desktop's size (Qt's
  # offscreen default, 800x600, has no room for a main window's columns).
  string(REPLACE "QT_QPA_PLATFORM=offscreen" "QT_QPA_PLATFORM=${BRELLOC_OFFSCREEN}" T_ENV "${T_ENV}")
  if(T_ENV)
    # gtest_discover_tests flattens an ENVIRONMENT list into separate
    # properties, so the environment travels with the test command instead.
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${T_ENV}")
  endif()
  # A test linked with a library's objects must not load the library too.
  set(own_copies)
  foreach(lib ${T_LIBS})
    if(lib MATCHES "^(.+)_objects$")
      list(APPEND own_copies $<TARGET_FILE_NAME:${CMAKE_MATCH_1}>)
    endif()
  endforeach()
  if(own_copies)
    add_test(NAME ${T_NAME}_single_copy
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-exports single-copy $<TARGET_FILE:${T_NAME}> ${own_copies})
    set_tests_properties(${T_NAME}_single_copy PROPERTIES LABELS unit TIMEOUT 60)
  endif()
  # No test restarts the computer: where one reaches the power layer without
  # a recorder of its own, the restart is a command that does nothing.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props} ENVIRONMENT "BRELLOC_REBOOT_COMMAND=/bin/true")
endfunction()

# brelloc_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] EXPORTS <regex>...)
# A shared library that exports only its interface. Its sources are compiled
# once, into the object library <name>_objects (hidden visibility, its src/
# headers as its own interface), which the shared library is linked from.
# A unit test that reaches the library's internals links <name>_objects in
# place of <name>; such a test must not load <name> as well, or the process
# would hold two copies of the library's state: brelloc_test checks that.
# EXPORTS names what the library may export (extended regexes on the
# demangled names, anchored at the start); the exports_<name> test fails on
# anything else.
function(brelloc_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE;EXPORTS" ${ARGN})
  add_library(${name}_objects OBJECT ${L_SOURCES})
  target_include_directories(${name}_objects PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                    ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Everything the objects need at link time travels with them.
  target_link_libraries(${name}_objects PUBLIC ${L_PUBLIC} ${L_PRIVATE})
  # Every library carries its version resource (platform/file_version_note.cpp).
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/platform/file_version_note.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${name}_objects)
  brelloc_check_exports(${name} ${L_EXPORTS})
endfunction()

# brelloc_check_exports(<target> <regex>...)
# A unit test that lists the dynamic symbols the shared library defines and
# fails on any outside the given patterns. Instantiations of the standard
# library's templates are left out: libstdc++ declares its namespace with
# default visibility, so every library carries the ones it uses.
function(brelloc_check_exports target)
  # An instrumented build exports the sanitizers' own symbols (ODR indicators,
  # the typeinfo the vptr checks use); the boundaries are checked in the
  # plain build.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    return()
  endif()
  string(JOIN "|" patterns ${ARGN})
  add_test(NAME exports_${target}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-exports exports $<TARGET_FILE:${target}> "${patterns}")
  set_tests_properties(exports_${target} PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

# brelloc_platform_layer(<name> SOURCES ... LIBS ...)
# A platform layer is a shared library so that every deliverable sees the same
# process-wide state (the clock, the registry hives, the Windows version). Its
# interface is what its header declares in `namespace platform PLATFORM_API`.
function(brelloc_platform_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  brelloc_library(platform_${name} SOURCES ${L_SOURCES}
    PUBLIC platform_api ${L_LIBS}
    EXPORTS "platform::")
  add_library(platform::${name} ALIAS platform_${name})
endfunction()
