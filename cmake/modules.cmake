# sorvek_module(NAME FOLDER DEPS...): one static library per subsystem folder,
# built from every .cpp below it (shell/main holds the executable's entry and
# is left out).
function(sorvek_module name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.c")
  list(FILTER srcs EXCLUDE REGEX "/shell/main/")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# sorvek_test_suite(NAME FOLDER): one GoogleTest binary from every .cpp below
# tests/FOLDER.
function(sorvek_test_suite name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE sorvek_all sorvek_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The environment goes in through env(1) as the test launcher: test
  # discovery passes a list-valued ENVIRONMENT property on as its first entry
  # only.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SORVEK_PLATFORM=headless;SORVEK_SHARED=${PROJECT_SOURCE_DIR}/../shared;SORVEK_SOURCE=${PROJECT_SOURCE_DIR};SORVEK_BUILD=${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
