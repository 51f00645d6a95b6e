# Writes the demo song beside the program: ${CMAKE_BINARY_DIR}/bin/demo.mid.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(QUARN_DEMO_SONG_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_demo_song.py)
set(QUARN_DEMO_SONG ${CMAKE_BINARY_DIR}/bin/demo.mid)

add_custom_command(
  OUTPUT ${QUARN_DEMO_SONG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND ${Python3_EXECUTABLE} ${QUARN_DEMO_SONG_SCRIPT} ${QUARN_DEMO_SONG}
  DEPENDS ${QUARN_DEMO_SONG_SCRIPT}
  COMMENT "Writing the demo song bin/demo.mid"
  VERBATIM)

add_custom_target(demo_song ALL DEPENDS ${QUARN_DEMO_SONG})
