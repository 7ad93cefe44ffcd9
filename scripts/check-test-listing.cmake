# A test program that cannot list its tests fails as one test that gives the
# reason, and ctest still runs every other program's tests: a small project
# with one program that lists its test and one whose start is refused, as the
# test application's sandbox refuses a checkout it cannot pass.
set(scratch ${SCRATCH})
file(REMOVE_RECURSE ${scratch})
file(WRITE ${scratch}/source/lists.cpp [=[
#include <cstdio>
#include <cstring>
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--gtest_list_tests") == 0)
        std::puts("Listing.\n  Works");
    return 0;
}
]=])
file(WRITE ${scratch}/refuse [=[#!/bin/sh
echo "failed to execute $1: Permission denied" >&2
exit 126
]=])
file(CHMOD ${scratch}/refuse PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${scratch}/source/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(listing CXX)
enable_testing()
include(GoogleTest)
include(${SOURCE_DIR}/scripts/discover-tests.cmake)
add_executable(lists lists.cpp)
qm25_discover_tests(lists)
add_executable(refused lists.cpp)
set_target_properties(refused PROPERTIES CROSSCOMPILING_EMULATOR ${scratch}/refuse)
qm25_discover_tests(refused)
")
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S ${scratch}/source -B ${scratch}/build
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the small project does not configure: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${scratch}/build RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the small project does not build: ${out}${err}")
endif()

# Twice: the second run lists again only what has no list yet.
foreach(run first again)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${scratch}/build --output-on-failure
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(status EQUAL 0 OR NOT all MATCHES "Listing\\.Works [.]+ +Passed"
     OR NOT all MATCHES "refused_NOT_LISTED [.]+\\*+Failed"
     OR NOT all MATCHES "refused could not list its tests"
     OR NOT all MATCHES "Result: 126"
     OR NOT all MATCHES "failed to execute [^\n]*/refused: Permission denied"
     OR NOT all MATCHES "50% tests passed, 1 tests failed out of 2")
    message(FATAL_ERROR "${run} run: expected Listing.Works to pass and refused_NOT_LISTED to fail with the reason;"
      " ctest ended with ${status}:\n${all}")
  endif()
endforeach()
file(REMOVE_RECURSE ${scratch})
