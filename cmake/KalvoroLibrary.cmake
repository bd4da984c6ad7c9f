# kalvoro_layer(<name> SOURCES <files...> DEPS <layers...>): a static library
# kalvoro_<name> from the files named (relative to the source root; a file
# that does not exist yet is passed over), which are then claimed: the folder
# library of their folder leaves them out.
#
# kalvoro_library(<folder> [deps...]): a static library kalvoro_<folder> from
# every .cpp directly in <folder>/ that no layer claimed, or an interface
# library while there is none. Headers are included as "folder/name.h".
function(kalvoro_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 _L "" "" "SOURCES;DEPS")
  set(_files)
  foreach(_f IN LISTS _L_SOURCES)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${_f})
      list(APPEND _files ${CMAKE_SOURCE_DIR}/${_f})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KALVORO_CLAIMED ${_files})
  _kalvoro_add(kalvoro_${name} "${_files}" "${_L_DEPS}")
endfunction()

function(kalvoro_library folder)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  get_property(_claimed GLOBAL PROPERTY KALVORO_CLAIMED)
  if(_claimed)
    list(REMOVE_ITEM _sources ${_claimed})
  endif()
  _kalvoro_add(kalvoro_${folder} "${_sources}" "${ARGN}")
endfunction()

function(_kalvoro_add target sources deps)
  set(_deps)
  foreach(_d IN LISTS deps)
    list(APPEND _deps kalvoro_${_d})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${_deps})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${_deps})
  endif()
endfunction()
