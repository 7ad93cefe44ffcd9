# A test binary started outside its sandbox: status 2 and one line that says
# how to run it, before any test is listed or run.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "^QM25TestApp test interlock: refused to run outside the test sandbox \\([^)]+\\); run it through ctest, or as scripts/testapp-sandbox.sh [^\n]+ \\[ARGUMENT\\]\\.\\.\\.\n$")
if(NOT status EQUAL 2 OR NOT output STREQUAL "" OR NOT errors MATCHES "${expected}")
  message(FATAL_ERROR "expected status 2, no output and the refusal line; got status ${status}, output \"${output}\", errors \"${errors}\"")
endif()
