# kalvoro_library(<folder> [deps...]): the static library kalvoro_<folder>
# from every .cpp directly in <folder>/ (an interface library while there is
# none), built on kalvoro_<dep> for each dep named, which must be defined
# before it: the libraries are declared lowest first. Headers are included as
# "folder/name.h". The folders are kept, lowest first, in the global property
# KALVORO_FOLDERS (the test suites of tests/<folder>/ follow them).
function(kalvoro_library folder)
  set(_deps)
  foreach(_d IN LISTS ARGN)
    if(NOT TARGET kalvoro_${_d})
      message(FATAL_ERROR "kalvoro_library(${folder}): ${_d} is no library declared before it")
    endif()
    list(APPEND _deps kalvoro_${_d})
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(_sources)
    add_library(kalvoro_${folder} STATIC ${_sources})
    target_include_directories(kalvoro_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(kalvoro_${folder} PUBLIC ${_deps})
  else()
    add_library(kalvoro_${folder} INTERFACE)
    target_include_directories(kalvoro_${folder} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(kalvoro_${folder} INTERFACE ${_deps})
  endif()
  set_property(GLOBAL APPEND PROPERTY KALVORO_FOLDERS ${folder})
endfunction()
