# Run by cpack after it made the Debian package, which is then rebuilt with
# dpkg-deb (SOURCE_DATE_EPOCH, set by quarn_cpack_project.cmake, keeps it
# reproducible):
# - CPack gives every package with a library under usr/lib maintainer
#   scripts that call ldconfig, but ours live in the private usr/lib/quarn
#   (found through the RPATH), where the linker cache has nothing to do:
#   those scripts go;
# - the programs and libraries lose the compiler's .comment and .note
#   sections, as Debian's own packages do (dh_strip), and md5sums follows.
find_program(QUARN_DPKG_DEB dpkg-deb REQUIRED)
find_program(QUARN_STRIP strip REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${QUARN_DPKG_DEB} -R "${deb}" "${tree}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not open ${deb}")
  endif()
  foreach(script postinst postrm)
    # Only CPack's own ldconfig scripts go.
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      string(REGEX REPLACE "#[^\n]*\n|set -e\n|[ \t\n]" "" code "${text}")
      if(code MATCHES "^(if\\[\"\\$1\"=\"(configure|remove)\"\\];then)?ldconfig(fi)?$")
        file(REMOVE "${tree}/DEBIAN/${script}")
      endif()
    endif()
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  set(sums "")
  foreach(f IN LISTS files)
    if(IS_SYMLINK "${tree}/${f}")
      continue()
    endif()
    file(READ "${tree}/${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${QUARN_STRIP} --remove-section=.comment --remove-section=.note
        "${tree}/${f}" RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "strip failed on ${f}")
      endif()
    endif()
    file(MD5 "${tree}/${f}" sum)
    string(APPEND sums "${sum}  ${f}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  execute_process(COMMAND ${QUARN_DPKG_DEB} --root-owner-group -Zxz -b "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE result)
  file(REMOVE_RECURSE "${tree}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not rebuild ${deb}")
  endif()
endforeach()
