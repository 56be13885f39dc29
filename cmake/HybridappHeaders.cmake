# hybridapp_headers(<target> [DIRECTORY <dir>])
#
# Every header is included by its path from the source root ("platform/ui/view.h"), but no target sees
# the whole source tree: each sees only the directories of the targets it links. This makes the
# headers of <dir> (default: the calling CMakeLists.txt's directory) includable under that path by
# <target> and, for a library, by whatever links it, through a tree of its own under the build
# directory that links to <dir> alone. A layer that includes a header of a layer it does not link
# fails to compile.
#
# A new folder with its own CMakeLists.txt does:
#   add_library(plugins_share STATIC ${SOURCES})
#   hybridapp_headers(plugins_share)
#   target_link_libraries(plugins_share PUBLIC platform_shell platform_share)
function(hybridapp_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DIRECTORY" "")
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(directory ${ARG_DIRECTORY} ABSOLUTE)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${directory})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${relative} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${relative})
    file(CREATE_LINK ${directory} ${root}/${relative} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
