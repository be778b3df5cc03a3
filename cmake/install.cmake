# What `cmake --install` (and `make install`) puts under the prefix, in the
# folders GNUInstallDirs names (lib/<multiarch> under /usr on Debian), in
# three components: the shared library (runtime), what building against
# bmove takes (dev), and the program (demo).

# First, a prefix or DESTDIR that cannot work is refused, and so is a folder
# where one of these files goes, which CMake would copy the file into. Every
# file is copied (CMake's CMAKE_INSTALL_ALWAYS), even where the installed one
# has its time (another checkout's of the same second), which CMake leaves.
set(BMOVE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmove)
set(bmove_places ${CMAKE_INSTALL_INCLUDEDIR}/bmove.h ${CMAKE_INSTALL_DOCDIR}/LICENSE
  ${CMAKE_INSTALL_MANDIR}/man3/bmove.3 ${CMAKE_INSTALL_LIBDIR}/pkgconfig/bmove.pc
  ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:bmove_static>
  $<IF:$<BOOL:${WIN32}>,${CMAKE_INSTALL_BINDIR},${CMAKE_INSTALL_LIBDIR}>/$<TARGET_FILE_NAME:bmove_shared>
  ${CMAKE_INSTALL_LIBDIR}/$<TARGET_LINKER_FILE_NAME:bmove_shared>
  ${BMOVE_CMAKE_DIR}/bmoveConfig.cmake ${BMOVE_CMAKE_DIR}/bmoveConfigVersion.cmake ${BMOVE_CMAKE_DIR}/bmoveTargets.cmake
  ${BMOVE_CMAKE_DIR}/bmoveTargets-$<IF:$<BOOL:$<CONFIG>>,$<LOWER_CASE:$<CONFIG>>,noconfig>.cmake)
if(BMOVE_PROGRAMS)
  list(APPEND bmove_places ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:bmove-demo>
    ${CMAKE_INSTALL_MANDIR}/man1/bmove-demo.1)
endif()
install(CODE "set(ENV{CMAKE_INSTALL_ALWAYS} 1)
  set(bmove_places [==[${bmove_places}]==])
  include([==[${PROJECT_SOURCE_DIR}/cmake/check_destination.cmake]==])" ALL_COMPONENTS)

# On Windows the DLL goes beside the programs, its import library with the
# static one.
install(TARGETS bmove_shared EXPORT bmoveTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(TARGETS bmove_static EXPORT bmoveTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/bmove.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The man pages carry the version of the build.
foreach(page bmove.3 bmove-demo.1)
  configure_file(docs/${page}.in ${PROJECT_BINARY_DIR}/docs/${page} @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/docs/bmove.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)

if(BMOVE_PROGRAMS)
  install(TARGETS bmove-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
  install(FILES ${PROJECT_BINARY_DIR}/docs/bmove-demo.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT demo)
endif()

# pkg-config: plain paths under the prefix the install goes to, which
# `cmake --install --prefix` may choose after the build, so the file is
# written then.
foreach(dir INCLUDEDIR LIBDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(BMOVE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(BMOVE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(BMOVE_PC_PREFIX "@BMOVE_PC_PREFIX@")
configure_file(cmake/bmove.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc.in @ONLY)
# The prefix absolute, as the files land; a blank, a quote or a '#' escaped,
# as pkg-config reads a value (and hands it on to the shell, escaped still).
install(CODE "set(bmove_pc [==[${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc]==])" COMPONENT dev)
install(CODE [[
  set(BMOVE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH BMOVE_PC_PREFIX)
  string(REGEX REPLACE "([ \t\"'#])" "\\\\\\1" BMOVE_PC_PREFIX "${BMOVE_PC_PREFIX}")
  configure_file("${bmove_pc}.in" "${bmove_pc}" @ONLY)]] COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/bmove.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The CMake package, installed and in the build tree (bmove_DIR=build).
install(EXPORT bmoveTargets NAMESPACE bmove:: DESTINATION ${BMOVE_CMAKE_DIR} COMPONENT dev)
export(EXPORT bmoveTargets NAMESPACE bmove:: FILE ${PROJECT_BINARY_DIR}/bmoveTargets.cmake)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/bmoveConfig.cmake.in
  ${PROJECT_BINARY_DIR}/bmoveConfig.cmake
  INSTALL_DESTINATION ${BMOVE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bmoveConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/bmoveConfig.cmake
  ${PROJECT_BINARY_DIR}/bmoveConfigVersion.cmake
  DESTINATION ${BMOVE_CMAKE_DIR} COMPONENT dev)

# Last, beside the manifest CMake writes then, the checksum of each file the
# install wrote, which the uninstall goes by (cmake/checksums.cmake).
install(CODE "include([==[${PROJECT_SOURCE_DIR}/cmake/checksums.cmake]==])
  bmove_write_checksums([==[${PROJECT_BINARY_DIR}]==])" ALL_COMPONENTS)

# `cmake --build build --target uninstall`: removes what the build's last
# install put under its prefix (cmake/uninstall.cmake).
if(PROJECT_IS_TOP_LEVEL)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${PROJECT_BINARY_DIR} PREFIX=${CMAKE_INSTALL_PREFIX}
            ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
    VERBATIM)
endif()
