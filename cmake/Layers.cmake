# Each library's include path holds its own layer's folder and the folders
# of the layers below it, and nothing else: an include that reaches up a
# layer does not build. The path is a folder in the build tree with one link
# per folder allowed (build/layers/<library>/base -> base/, ...), made when
# CMake configures; the code includes "base/HodStream.h" as before.
function(tessary_layer target)
  set(dir ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  # Links of a folder no longer allowed go (the links themselves, never what they lead to).
  file(GLOB present RELATIVE ${dir} LIST_DIRECTORIES true ${dir}/*)
  foreach(name ${present})
    if(NOT name IN_LIST ARGN AND IS_SYMLINK ${dir}/${name})
      file(REMOVE ${dir}/${name})
    endif()
  endforeach()
  foreach(folder ${ARGN})
    if(NOT IS_SYMLINK ${dir}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
