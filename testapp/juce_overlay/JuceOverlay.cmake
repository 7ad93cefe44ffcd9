# The player's port of JUCE: the events, gui_basics and audio_devices modules
# compiled with their Linux platform files replaced by ours (juce_overlay/),
# so that JUCE's message loop, windows, displays, input, cursors, clipboard
# and ALSA devices run on the port (DRM screens, libinput, the special sound
# cards). The module files are copied from the installed sources at configure
# time with only those includes changed; nothing of JUCE is kept in the tree.
# Built in every build and tested against the port's fakes
# (testapp_port_tests); with QM25TESTAPP_DISPLAY_PORT=ON the program links
# it in place of the stock modules.

set(QM25TA_OVERLAY_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QM25TA_OVERLAY_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/juce_overlay)

# qm25ta_overlay_module(<module> <original include> <replacement> ...): an
# empty replacement drops the include.
function(qm25ta_overlay_module module)
  set(original ${QM25TA_JUCE_MODULES}/${module}/${module}.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
  file(READ ${original} text)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs from to)
    string(FIND "${text}" "#include \"${from}\"" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "JUCE overlay: ${module}.cpp no longer includes ${from}")
    endif()
    if(to STREQUAL "-")
      string(REPLACE "#include \"${from}\"" "" text "${text}")
    else()
      string(REPLACE "#include \"${from}\"" "#include \"${QM25TA_OVERLAY_SOURCE_DIR}/${module}/${to}\"" text "${text}")
    endif()
  endwhile()
  # The rest resolves in the installed module; no X11 headers on the player.
  string(REGEX REPLACE "#include \"([^\"/][^\"]*)\"" "#include \"${QM25TA_JUCE_MODULES}/${module}/\\1\"" text "${text}")
  string(REPLACE "#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1" "" text "${text}")
  file(WRITE ${QM25TA_OVERLAY_BINARY_DIR}/${module}.cpp.new "${text}")
  configure_file(${QM25TA_OVERLAY_BINARY_DIR}/${module}.cpp.new ${QM25TA_OVERLAY_BINARY_DIR}/${module}/${module}.cpp COPYONLY)
endfunction()

qm25ta_overlay_module(juce_events
  native/juce_linux_EventLoopInternal.h -
  native/juce_linux_Messaging.cpp native/juce_linuxfb_Messaging.cpp)
qm25ta_overlay_module(juce_gui_basics
  native/x11/juce_linux_X11_Symbols.cpp -
  native/x11/juce_linux_X11_DragAndDrop.cpp -
  native/x11/juce_linux_ScopedWindowAssociation.h -
  native/juce_linux_Windowing.cpp native/juce_linuxfb_Windowing.cpp
  native/x11/juce_linux_XWindowSystem.cpp -)
qm25ta_overlay_module(juce_audio_devices
  native/juce_linux_ALSA.cpp native/juce_linux_ALSA.cpp)

# Object files, so that they come before the stock modules on every link
# line: the stock modules' archive members are then never pulled in.
add_library(qm25ta_juce_port OBJECT
  ${QM25TA_OVERLAY_BINARY_DIR}/juce_events/juce_events.cpp
  ${QM25TA_OVERLAY_BINARY_DIR}/juce_gui_basics/juce_gui_basics.cpp
  ${QM25TA_OVERLAY_BINARY_DIR}/juce_audio_devices/juce_audio_devices.cpp)
target_link_libraries(qm25ta_juce_port PUBLIC qm25ta_juce qf_displayport)
target_compile_options(qm25ta_juce_port PRIVATE -w)
set_target_properties(qm25ta_juce_port PROPERTIES AUTOMOC OFF AUTORCC OFF)

# The player's build: the test application runs on the port instead of X11.
option(QM25TESTAPP_DISPLAY_PORT "QM25TestApp draws on the DRM screens and reads libinput (the player's build)" OFF)
function(qm25ta_link_display_port)
  if(QM25TESTAPP_DISPLAY_PORT AND TARGET QM25TestApp)
    target_link_libraries(QM25TestApp PRIVATE qm25ta_juce_port)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qm25ta_link_display_port)
