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
set(QUARN_INSTALL_LIBDIR lib/quarn)
set(QUARN_INSTALL_DATADIR share/quarn)
set(QUARN_HOMEPAGE "https://quarn.org" CACHE STRING
  "The project's home page, named in the AppStream metadata")
set(QUARN_BUGTRACKER "https://quarn.org/bugs" CACHE STRING
  "Where bugs are reported, named in the AppStream metadata")
set(QUARN_SOURCE_URL "https://quarn.org/source" CACHE STRING
  "Where the source can be browsed, named in the AppStream metadata")
set(QUARN_UPDATE_CONTACT "quarn@quarn.org" CACHE STRING
  "Who keeps the AppStream metadata up to date")
set(QUARN_PROGRAMS quarn quarn-play quarn-info)

# The release of this version: its date and what it brought, for the
# AppStream metadata and the package's changelog.
set(QUARN_RELEASE_DATE "2026-12-26")
set(QUARN_RELEASE_NOTES "The first release: the window program, the playback library and the tools quarn-play and quarn-info, with MPRIS controls, recent songs and song lists from the file manager.")
execute_process(COMMAND date -u -R -d "${QUARN_RELEASE_DATE}"
  OUTPUT_VARIABLE QUARN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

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
# The type of song-list files, so that a file manager opens a .sls in Quarn.
install(FILES ${QUARN_PACKAGING}/quarn-mime.xml DESTINATION share/mime/packages
  RENAME ${QUARN_APP_ID}.xml)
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
# The documentation: the README with the installed commands (not the build
# tree's), the copyright (the licence's text is the system's own) and the
# changelog, compressed without a name or a time inside.
file(READ ${CMAKE_SOURCE_DIR}/README.md QUARN_README)
string(REPLACE "build/bin/" "" QUARN_README "${QUARN_README}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.md "${QUARN_README}")
# The notes wrapped for the changelog: lines under 80 characters, the
# later ones indented under the first.
string(REPLACE " " ";" quarn_words "${QUARN_RELEASE_NOTES}")
set(QUARN_RELEASE_NOTES_CHANGELOG "")
set(quarn_line "")
foreach(word IN LISTS quarn_words)
  string(LENGTH "${quarn_line} ${word}" quarn_length)
  if(quarn_line AND quarn_length GREATER 72)
    string(APPEND QUARN_RELEASE_NOTES_CHANGELOG "${quarn_line}\n    ")
    set(quarn_line "${word}")
  elseif(quarn_line)
    string(APPEND quarn_line " ${word}")
  else()
    set(quarn_line "${word}")
  endif()
endforeach()
string(APPEND QUARN_RELEASE_NOTES_CHANGELOG "${quarn_line}")
configure_file(${QUARN_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${QUARN_GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog >
    ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(quarn_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.md ${QUARN_PACKAGING}/copyright
  ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/quarn)

# What a real install put where, for the README's uninstall line: written
# only when no DESTDIR stages the install (CMake's own install_manifest.txt
# lists a staging install's files too).
install(CODE "set(quarn_build_dir [[${CMAKE_BINARY_DIR}]])")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" quarn_installed)
    file(WRITE "${quarn_build_dir}/quarn_installed.txt" "${quarn_installed}\n")
  endif()
]])

# The Debian package: cpack -G DEB in the build folder. Its dependencies come
# from the libraries the installed files link (dpkg-shlibdeps), plus what is
# loaded at run time: a General MIDI SoundFont and Qt's platform plugins.
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Standard MIDI File player")
set(CPACK_PACKAGE_DESCRIPTION
  "Quarn plays Standard MIDI Files (format 0 and 1, also inside RIFF files)\n"
  "through a built-in software synth, a recorder and the system's MIDI ports\n"
  "(ALSA or JACK), with a song list, per-track overrides and MIDI clock. It\n"
  "comes with the tools quarn-play (plays or renders songs without a window)\n"
  "and quarn-info.")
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
# Regular expressions, written into CPackSourceConfig.cmake once more as
# CMake strings: the backslash before the dot is doubled twice.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
# The libraries are private (lib/quarn, found through the RPATH): the
# ldconfig scripts CPack writes are taken out again.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/quarn_deb_scripts.cmake)
# Reproducible: file times in the package are the last commit's.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/quarn_cpack_project.cmake)
include(CPack)
