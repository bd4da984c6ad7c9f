# kalvoro_library(<folder> [deps...]): a static library kalvoro_<folder> from
# every .cpp directly in <folder>/, or an interface library while the folder
# holds headers only. Headers are included as "folder/name.h".
function(kalvoro_library folder)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  # The shell sources of app/ are built into kalvoro_shell (see the top-level file).
  list(FILTER _sources EXCLUDE REGEX "${KALVORO_SHELL_REGEX}")
  # fitting/autofit.cpp is built into kalvoro_app (see the top-level file).
  list(FILTER _sources EXCLUDE REGEX "/fitting/autofit\\.cpp$")
  set(_target kalvoro_${folder})
  set(_deps)
  foreach(_d IN LISTS ARGN)
    list(APPEND _deps kalvoro_${_d})
  endforeach()
  if(_sources)
    add_library(${_target} STATIC ${_sources})
    target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${_target} PUBLIC ${_deps})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${_target} INTERFACE ${_deps})
  endif()
endfunction()
