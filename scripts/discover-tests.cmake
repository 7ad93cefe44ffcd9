# Test discovery that keeps a listing failure to its own program.
#
# GoogleTest's discovery lists a program's tests when ctest starts; a program
# that cannot list them (it fails to start, crashes, or overruns the listing's
# time on a loaded machine) ends ctest with "Errors while running CTest"
# before any test of any area has run. Here the listing runs in a child cmake,
# and a failed one becomes a single failing test, <target>_NOT_LISTED, whose
# output is the reason.
#
# Included by the project, this file defines qm25_discover_tests(TARGET ...),
# which takes gtest_discover_tests' arguments. ctest includes it through a
# small file per program (qm25_listing=ctest), the listing runs it as a
# script (qm25_listing=child), and so does the failing test (qm25_listing=failed).

if(NOT DEFINED qm25_listing)
  set(QM25_DISCOVER_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  set(QM25_DISCOVER_TESTS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-test-in-own-folders.sh)
  function(qm25_discover_tests target)
    # Each test, and its listing, runs in folders of its own, unless its program names a runner
    # of its own (the test application's sandbox, which walls its tests in itself).
    get_target_property(runner ${target} CROSSCOMPILING_EMULATOR)
    if(NOT runner)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${QM25_DISCOVER_TESTS_RUNNER})
    endif()
    # A listing through the test application's sandbox can take longer than
    # GoogleTest's 5 seconds on a busy machine.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${ARGN})
    # GoogleTest's own include file would list in ctest's process: ours goes in its place.
    get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
    list(POP_BACK includes gtest_include)
    set(ours ${CMAKE_CURRENT_BINARY_DIR}/${target}_listing.cmake)
    file(WRITE ${ours}
      "set(qm25_listing ctest)\n"
      "set(qm25_listing_target [==[${target}]==])\n"
      "set(qm25_listing_include [==[${gtest_include}]==])\n"
      "set(qm25_listing_cmake [==[${CMAKE_COMMAND}]==])\n"
      "include([==[${QM25_DISCOVER_TESTS_SCRIPT}]==])\n")
    list(APPEND includes ${ours})
    set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
  endfunction()
  return()
endif()

if(qm25_listing STREQUAL "child")
  # Only the listing, which writes the program's test file: the tests are
  # added by ctest afterwards. GoogleTest's listing script runs itself when
  # included in script mode, with none of our arguments.
  set(CMAKE_SCRIPT_MODE_FILE "")
  function(add_test)
  endfunction()
  function(set_tests_properties)
  endfunction()
  include(${qm25_listing_include})
elseif(qm25_listing STREQUAL "failed")
  file(READ ${qm25_listing_reason} reason)
  message(NOTICE "${reason}")
  message(FATAL_ERROR "${qm25_listing_target} could not list its tests: the listing's output is above")
else()
  set(reason_file ${qm25_listing_include}.failed)
  execute_process(
    COMMAND ${qm25_listing_cmake} -D qm25_listing=child -D qm25_listing_include=${qm25_listing_include}
      -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(result EQUAL 0)
    file(REMOVE ${reason_file})
    include(${qm25_listing_include})
  else()
    # What a failed listing left is not taken for the program's tests next time.
    string(REGEX REPLACE "_include\\.cmake$" "_tests.cmake" tests_file "${qm25_listing_include}")
    file(REMOVE ${tests_file})
    file(WRITE ${reason_file} "${output}")
    add_test(${qm25_listing_target}_NOT_LISTED ${qm25_listing_cmake} -D qm25_listing=failed
      -D qm25_listing_target=${qm25_listing_target} -D qm25_listing_reason=${reason_file} -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
endif()
