# scripts/testapp-board.sh takes only its own board folders for a desktop run
# of QM25TestApp: never the machine's root, never a folder that holds other
# things; a new folder is made and marked, and then taken again.
set(script ${SOURCE_DIR}/scripts/testapp-board.sh)
set(scratch ${SCRATCH})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/other)
file(WRITE ${scratch}/other/keep "someone else's\n")
file(CREATE_LINK / ${scratch}/root-link SYMBOLIC)

function(expect_refusal folder message)
  execute_process(COMMAND ${script} ${folder} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "${message}")
    message(FATAL_ERROR "${folder}: expected status 2 and \"${message}\"; got ${status}, \"${out}\", \"${err}\"")
  endif()
endfunction()
expect_refusal(/ "is the machine's root")
expect_refusal(${scratch}/root-link "is the machine's root")
expect_refusal(${scratch}/other "is not a board folder of run-testapp")
expect_refusal(${scratch}/other/keep "is not a folder")
file(GLOB left ${scratch}/other/*)
if(NOT left STREQUAL "${scratch}/other/keep")
  message(FATAL_ERROR "a refused folder was changed: ${left}")
endif()

foreach(run first again)
  execute_process(COMMAND ${script} ${scratch}/board RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${scratch}/board\n" OR NOT EXISTS ${scratch}/board/.qm25ta-board
     OR NOT EXISTS ${scratch}/board/fakebin/poweroff OR NOT EXISTS ${scratch}/board/bin/sh
     OR EXISTS ${scratch}/board/bin/bash)
    message(FATAL_ERROR "${run} run: expected the prepared board folder; got ${status}, \"${out}\", \"${err}\"")
  endif()
endforeach()
file(REMOVE_RECURSE ${scratch})
