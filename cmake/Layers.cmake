# Each library's include path holds its own layer's folder and the folders
# of the layers below it, and nothing else: an include that reaches up a
# layer does not build. The path is a folder in the build tree with one link
# per folder allowed (build/layers/<library>/base -> base/, ...), made when
# CMake configures; the code includes "base/HodStream.h" as before. An entry
# "folder/file.h" allows that one header of a folder whose other files stand
# in a higher layer (the chunk writers' headers in writer/).
function(tessary_layer target)
  set(dir ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${dir})
  # Links no longer allowed go (the links themselves, never what they lead to).
  file(GLOB_RECURSE present RELATIVE ${dir} LIST_DIRECTORIES false ${dir}/*)
  file(GLOB top RELATIVE ${dir} LIST_DIRECTORIES true ${dir}/*)
  foreach(name ${present} ${top})
    if(NOT name IN_LIST ARGN AND IS_SYMLINK ${dir}/${name})
      file(REMOVE ${dir}/${name})
    endif()
  endforeach()
  foreach(entry ${ARGN})
    if(NOT IS_SYMLINK ${dir}/${entry})
      get_filename_component(parent ${dir}/${entry} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${dir}/${entry} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
