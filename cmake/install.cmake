# What cmake --install puts under the prefix:
#   lib/libtavrawdv.so.MAJOR (with its VERSION and development links)
#   include/tavdv/*.h            every public header of interface/ (hosts: <tavdv/tavdv.h>)
#   bin/tavdv                    the command-line host, finding the library at $ORIGIN/../lib
#   lib/pkgconfig/tavrawdv.pc    for pkg-config
#   lib/cmake/tavrawdv/          find_package(tavrawdv) giving tavrawdv::tavrawdv
# The files name no absolute prefix, so an installed tree can be moved or installed with
# --prefix at install time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVDV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavrawdv)

install(TARGETS tavrawdv EXPORT tavrawdvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}    # Windows: the DLL
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}    # Windows: its import library
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB TAVDV_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/interface/*.h)
install(FILES ${TAVDV_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavdv)

if(TARGET tavdv)
  # Relative, so the tool runs from the build tree (bin/ beside lib/) and from any prefix; one
  # path, set at link time, the same in both (unless the library directory is not lib/).
  file(RELATIVE_PATH TAVDV_BIN_TO_LIB
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(TAVDV_TOOL_RPATH "$ORIGIN/../lib")
  list(APPEND TAVDV_TOOL_RPATH "$ORIGIN/${TAVDV_BIN_TO_LIB}")
  list(REMOVE_DUPLICATES TAVDV_TOOL_RPATH)
  set_target_properties(tavdv PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${TAVDV_TOOL_RPATH}")
  install(TARGETS tavdv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# pkg-config finds the prefix from where the .pc file lies.
file(RELATIVE_PATH TAVDV_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TAVDV_PC_TO_PREFIX "${TAVDV_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TAVDV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TAVDV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tavrawdv.pc.in
  ${PROJECT_BINARY_DIR}/tavrawdv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavrawdv.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT tavrawdvTargets NAMESPACE tavrawdv::
  DESTINATION ${TAVDV_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tavrawdvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tavrawdvConfig.cmake
  INSTALL_DESTINATION ${TAVDV_CMAKE_PACKAGE_DIR})
# A 0.x version promises nothing across minor versions; from 1.0 on, the major number does.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TAVDV_COMPATIBILITY SameMinorVersion)
else()
  set(TAVDV_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tavrawdvConfigVersion.cmake
  COMPATIBILITY ${TAVDV_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/tavrawdvConfig.cmake
  ${PROJECT_BINARY_DIR}/tavrawdvConfigVersion.cmake
  DESTINATION ${TAVDV_CMAKE_PACKAGE_DIR})
