# Installing Quarn (cmake --install, with DESTDIR too) and its Debian package
# (cpack -G DEB). Installed layout:
#   bin/                       quarn, quarn-play, quarn-info
#   lib/quarn/                 our shared libraries (found through the RPATH)
#   share/quarn/               data files and help: the program directory
#   share/applications/, share/icons/hicolor/, share/metainfo/,
#   share/man/man1/, share/bash-completion/completions/
# Included at the end of the top CMakeLists, when every target exists.

# Every file is in the component "quarn": the tests and cpack install that
# component, which keeps its own list of installed files
# (install_manifest_quarn.txt), so they never overwrite the list of the
# user's own install (install_manifest.txt).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME quarn)
set(QUARN_APP_ID org.quarn.Quarn)
set(QUARN_INSTALL_LIBDIR lib/quarn)
set(QUARN_INSTALL_DATADIR share/quarn)
set(QUARN_HOMEPAGE "https://quarn.org" CACHE STRING
  "The project's home page, named in the AppStream metadata")
set(QUARN_PROGRAMS quarn quarn-play quarn-info)

# Every shared library the program and tools are built from, wherever its
# folder is (tests and benchmarks aside).
function(quarn_collect_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${sub})
    if(NOT rel MATCHES "^(tests|bench)(/|$)")
      quarn_collect_libraries(${sub} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
quarn_collect_libraries(${CMAKE_SOURCE_DIR} QUARN_LIBRARIES)

# The libraries find each other beside themselves, the programs in
# ../lib/quarn: the installed tree works wherever it is moved to.
set_target_properties(${QUARN_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QUARN_LIBRARIES} LIBRARY DESTINATION ${QUARN_INSTALL_LIBDIR})
foreach(program ${QUARN_PROGRAMS})
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${QUARN_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# The data files that the build puts beside the programs.
get_directory_property(QUARN_DATA_FILES DIRECTORY resources DEFINITION QUARN_DATA_FILES)
list(TRANSFORM QUARN_DATA_FILES PREPEND ${CMAKE_SOURCE_DIR}/resources/)
install(FILES ${QUARN_DATA_FILES} DESTINATION ${QUARN_INSTALL_DATADIR})

# The desktop entry, the AppStream metadata and the icon, drawn at build time
# as SVG and PNG by our own script.
set(QUARN_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(QUARN_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(QUARN_ICON_SIZES 48 128)
set(QUARN_ICON_OUTPUTS ${QUARN_ICON_DIR}/${QUARN_APP_ID}.svg)
foreach(size ${QUARN_ICON_SIZES})
  list(APPEND QUARN_ICON_OUTPUTS ${QUARN_ICON_DIR}/${size}/${QUARN_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${QUARN_ICON_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${QUARN_PACKAGING}/make_icon.py ${QUARN_ICON_DIR} ${QUARN_APP_ID}
    ${QUARN_ICON_SIZES}
  DEPENDS ${QUARN_PACKAGING}/make_icon.py
  COMMENT "Drawing the program icon"
  VERBATIM)
add_custom_target(quarn_icon ALL DEPENDS ${QUARN_ICON_OUTPUTS})

configure_file(${QUARN_PACKAGING}/quarn.desktop.in
  ${CMAKE_BINARY_DIR}/packaging/${QUARN_APP_ID}.desktop @ONLY)
configure_file(${QUARN_PACKAGING}/quarn.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/${QUARN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUARN_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUARN_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${QUARN_ICON_DIR}/${QUARN_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${QUARN_ICON_SIZES})
  install(FILES ${QUARN_ICON_DIR}/${size}/${QUARN_APP_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages, compressed as Debian wants them (gzip -n: no name or time
# inside, so that builds are reproducible), and the shell completion (one
# script for both tools).
find_program(QUARN_GZIP gzip REQUIRED)
set(QUARN_MAN_PAGES "")
foreach(program ${QUARN_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QUARN_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${program}.1 > ${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${program}.1
    COMMENT "Compressing the manual page ${program}(1)")
  list(APPEND QUARN_MAN_PAGES ${page})
endforeach()
add_custom_target(quarn_man_pages ALL DEPENDS ${QUARN_MAN_PAGES})
install(FILES ${QUARN_MAN_PAGES} DESTINATION share/man/man1)
foreach(tool quarn-play quarn-info)
  install(FILES ${QUARN_PACKAGING}/quarn-completion.bash
    DESTINATION share/bash-completion/completions RENAME ${tool})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md
  ${QUARN_PACKAGING}/copyright DESTINATION share/doc/quarn)

# The Debian package: cpack -G DEB in the build folder. Its dependencies come
# from the libraries the installed files link (dpkg-shlibdeps), plus what is
# loaded at run time: a General MIDI SoundFont and Qt's platform plugins.
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Standard MIDI File player")
set(CPACK_PACKAGE_DESCRIPTION
  "Quarn plays Standard MIDI Files (format 0 and 1, also inside RIFF files) through\n"
  "a built-in software synth, a recorder and the system's MIDI ports (ALSA or\n"
  "JACK), with a song list, per-track overrides and MIDI clock. It comes with the\n"
  "tools quarn-play (plays or renders songs without a window) and quarn-info.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUARN_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(QUARN_PACKAGE_CONTACT "Quarn developers <quarn@quarn.org>" CACHE STRING
  "The Debian package's maintainer")
set(CPACK_PACKAGE_CONTACT ${QUARN_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fluid-soundfont-gm | timgm6mb-soundfont, qt6-qpa-plugins, fonts-dejavu-extra | fonts-liberation2")
# A CJK font draws Japanese, Chinese and Korean lyrics.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, fonts-noto-cjk")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Quarn;quarn;/")
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/")
include(CPack)
