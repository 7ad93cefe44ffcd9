# scripts/testapp-board.sh takes only its own board folders for a desktop run
# of QM25TestApp: never the machine's root, never a folder that holds other
# things; a new folder is made and marked, and then taken again.
set(script ${SOURCE_DIR}/scripts/testapp-board.sh)
set(scratch ${SCRATCH})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/other)
file(WRITE ${scratch}/other/keep "someone else's\n")
file(CREATE_LINK / ${scratch}/root-link SYMBOLIC)

# A failure takes the scratch folder outside the build tree with it.
function(give_up text)
  if(outside)
    file(REMOVE_RECURSE ${outside})
  endif()
  message(FATAL_ERROR "${text}")
endfunction()
function(expect_refusal folder message)
  execute_process(COMMAND ${script} ${folder} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "${message}")
    give_up("${folder}: expected status 2 and \"${message}\"; got ${status}, \"${out}\", \"${err}\"")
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

# Outside the checkout's build/ no folder is made, and nothing is given to
# the program's user that this run did not make: not a new folder that a
# service manager would read (a drop-in folder), not another user's empty
# folder, and as root not an empty folder of the caller's either, below /tmp
# and below the caller's home alike.
execute_process(COMMAND mktemp -d /tmp/qm25ta-board-outside-XXXXXX OUTPUT_VARIABLE outside
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${outside}/etc/systemd/system ${outside}/home/mine)
function(expect_unchanged folder before)
  execute_process(COMMAND stat -c %u:%g:%a ${folder} OUTPUT_VARIABLE after)
  file(GLOB left ${folder}/*)
  if(NOT before STREQUAL after OR left)
    give_up("${folder} was changed: ${before} -> ${after}, ${left}")
  endif()
endfunction()
expect_refusal(${outside}/etc/systemd/system/decoy.service.d "a new board folder is made only under")
if(EXISTS ${outside}/etc/systemd/system/decoy.service.d)
  give_up("a refused new folder was made")
endif()
set(ENV{HOME} ${outside}/home)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid EQUAL 0)
  foreach(other ${outside}/other ${outside}/home/other)
    file(MAKE_DIRECTORY ${other})
    execute_process(COMMAND chown 4242:4242 ${other} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND chmod 0700 ${other} COMMAND_ERROR_IS_FATAL ANY)
    expect_refusal(${other} "belongs to user 4242")
    expect_unchanged(${other} "4242:4242:700\n")
  endforeach()
  expect_refusal(${outside}/home/mine "gives user 65534 only a folder it makes itself")
  expect_unchanged(${outside}/home/mine "0:0:755\n")
else()
  # An empty folder of the caller's own is taken wherever it lies, and again.
  foreach(run first again)
    execute_process(COMMAND ${script} ${outside}/home/mine RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT EXISTS ${outside}/home/mine/.qm25ta-board)
      give_up("${run} run of an empty folder of one's own: got ${status}, \"${out}\", \"${err}\"")
    endif()
  endforeach()
endif()
unset(ENV{HOME})
file(REMOVE_RECURSE ${outside})
unset(outside)

foreach(run first again)
  execute_process(COMMAND ${script} ${scratch}/board RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${scratch}/board\n" OR NOT EXISTS ${scratch}/board/.qm25ta-board
     OR NOT EXISTS ${scratch}/board/fakebin/poweroff OR NOT EXISTS ${scratch}/board/bin/sh
     OR EXISTS ${scratch}/board/bin/bash)
    message(FATAL_ERROR "${run} run: expected the prepared board folder; got ${status}, \"${out}\", \"${err}\"")
  endif()
endforeach()

# The program owns what is in its board folder and may put links in place of
# the folders the script fills and of its mark: no step of the script follows
# them (as root it would write the stand-ins into the links' targets).
function(plant board)
  foreach(entry fakebin bin run home/.config sys)
    string(REPLACE "/" "-" name ${entry})
    file(MAKE_DIRECTORY ${scratch}/decoy-${name})
    file(REMOVE_RECURSE ${board}/${entry})
    file(CREATE_LINK ${scratch}/decoy-${name} ${board}/${entry} SYMBOLIC)
  endforeach()
endfunction()
function(expect_decoys_untouched)
  file(GLOB_RECURSE written LIST_DIRECTORIES true ${scratch}/decoy-*/*)
  if(written)
    message(FATAL_ERROR "written through links in the board folder: ${written}")
  endif()
endfunction()
plant(${scratch}/board)
execute_process(COMMAND ${script} ${scratch}/board RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_decoys_untouched()
if(NOT status EQUAL 0 OR IS_SYMLINK ${scratch}/board/fakebin OR NOT EXISTS ${scratch}/board/fakebin/poweroff
   OR IS_SYMLINK ${scratch}/board/home/.config OR NOT IS_DIRECTORY ${scratch}/board/home/.config)
  message(FATAL_ERROR "planted links: expected the board folder made afresh; got ${status}, \"${out}\", \"${err}\"")
endif()
# A folder named through a link of the program's is not made where it leads.
plant(${scratch}/board)
expect_refusal(${scratch}/board/home/.config/inner "lies inside the board folder")
expect_decoys_untouched()

# A link in place of the mark, leading nowhere: refused, and its target is
# not made; also for the default folder, which is taken without its mark (a
# copy of the scripts stands for the checkout).
file(MAKE_DIRECTORY ${scratch}/decoy-mark)
file(REMOVE ${scratch}/board/.qm25ta-board)
file(CREATE_LINK ${scratch}/decoy-mark/made ${scratch}/board/.qm25ta-board SYMBOLIC)
expect_refusal(${scratch}/board "its .qm25ta-board is not a plain file")
set(checkout ${scratch}/checkout)
file(COPY ${SOURCE_DIR}/scripts/testapp-board.sh ${SOURCE_DIR}/scripts/testapp-sandbox.sh DESTINATION ${checkout}/scripts)
file(COPY ${SOURCE_DIR}/testapp/tests/support/fakebin/fake-tool DESTINATION ${checkout}/testapp/tests/support/fakebin)
file(COPY ${SOURCE_DIR}/testapp/DesktopBoard DESTINATION ${checkout}/testapp)
set(script ${checkout}/scripts/testapp-board.sh)
execute_process(COMMAND ${script} ${checkout}/build/testapp-board RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${checkout}/build/testapp-board/fakebin/poweroff)
  message(FATAL_ERROR "default folder: expected the prepared board folder; got ${status}, \"${out}\", \"${err}\"")
endif()
plant(${checkout}/build/testapp-board)
file(REMOVE ${checkout}/build/testapp-board/.qm25ta-board)
file(CREATE_LINK ${scratch}/decoy-mark/made ${checkout}/build/testapp-board/.qm25ta-board SYMBOLIC)
expect_refusal(${checkout}/build/testapp-board "its .qm25ta-board is not a plain file")
# Nor the skins folder, which the run writes with the caller's rights (a new
# folder there too).
expect_refusal(${checkout}/build/dev/testapp/Resources/board "lies in the program's skins folder")
expect_decoys_untouched()
file(REMOVE_RECURSE ${scratch})
