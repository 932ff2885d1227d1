# The version macros of interface/tavdv_version.h must say what project() says: hosts read
# the header, the SONAME, tavrawdv.pc and the CMake package take the project's.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/interface/tavdv_version.h)
file(READ ${PROJECT_SOURCE_DIR}/interface/tavdv_version.h tavdv_header)
foreach(part MAJOR MINOR PATCH STRING)
  if(part STREQUAL "STRING")
    string(REGEX MATCH "#define TAVDV_VERSION_STRING \"([^\"]*)\"" tavdv_match "${tavdv_header}")
    set(tavdv_want ${PROJECT_VERSION})
  else()
    string(REGEX MATCH "#define TAVDV_VERSION_${part} ([0-9]+)" tavdv_match "${tavdv_header}")
    set(tavdv_want ${PROJECT_VERSION_${part}})
  endif()
  if(NOT tavdv_match OR NOT CMAKE_MATCH_1 STREQUAL tavdv_want)
    message(FATAL_ERROR "interface/tavdv_version.h: TAVDV_VERSION_${part} is "
      "'${CMAKE_MATCH_1}', project(VERSION) says '${tavdv_want}'; change both together")
  endif()
endforeach()
unset(tavdv_header)
unset(tavdv_match)
unset(tavdv_want)
