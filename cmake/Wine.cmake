# For a build whose programs are Windows programs on a Linux machine: run
# them under Wine (cmake/wine-run.sh), with a Wine prefix in the build tree.
#
# Tests, and the test discovery of gtest_discover_tests, go through
# CMAKE_CROSSCOMPILING_EMULATOR. One lasting wineserver serves them all, so
# each program starts in a fraction of a second; ctest stops it after its run
# (CTestCustom.cmake).
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING) OR DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

find_program(OGGDEMUX_WINE wine)
if(NOT OGGDEMUX_WINE)
  message(FATAL_ERROR "Wine is needed to run the Windows tests: run scripts/install.sh win32")
endif()

set(OGGDEMUX_WINE_STATE "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${OGGDEMUX_WINE_STATE}")

# Made while building, so that the first test discovery does not wait for it.
add_custom_command(OUTPUT "${OGGDEMUX_WINE_STATE}/prefix/system.reg"
                   COMMAND "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" "${OGGDEMUX_WINE_STATE}" --init
                   COMMENT "Making the Wine prefix for the tests" VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS "${OGGDEMUX_WINE_STATE}/prefix/system.reg")

file(WRITE "${CMAKE_BINARY_DIR}/CTestCustom.cmake"
     "set(CTEST_CUSTOM_PRE_TEST \"${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${OGGDEMUX_WINE_STATE} --start\")\n"
     "set(CTEST_CUSTOM_POST_TEST \"${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${OGGDEMUX_WINE_STATE} --stop\")\n")
