# Each folder of the source tree is a target of its own, and its headers are
# reachable only through that target: the target's include directory in the
# build tree holds a link to just its own folder (or files). A file that
# includes a header of a target it does not depend on fails to compile.

# quarn_expose(<target> <visibility> <path>...): makes each source path (a
# folder or a file, relative to the source root) includable under its own
# name by <target> and the targets that depend on it.
function(quarn_expose target visibility)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(path ${ARGN})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${path})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# The warnings every target of the project compiles with; -Werror when
# QUARN_WERROR is on (the test command turns it on).
function(quarn_warnings target)
  get_target_property(type ${target} TYPE)
  set(scope PRIVATE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} ${scope} -Wall -Wextra -Wpedantic -Wshadow
    -Wno-missing-field-initializers $<$<BOOL:${QUARN_WERROR}>:-Werror>)
endfunction()
