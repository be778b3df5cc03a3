# Debian packages (`make package`), one for each install component:
# libbmove1 (the shared library), libbmove-dev (header, archive, pkg-config
# file, CMake package, bmove(3)) and bmove-demo (the program).

set(bmove_library_package libbmove${PROJECT_VERSION_MAJOR})
set(bmove_package_release 1)
set(bmove_package_version ${PROJECT_VERSION}-${bmove_package_release})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmove)
set(CPACK_PACKAGE_VENDOR "the bmove authors")
set(CPACK_PACKAGE_CONTACT "the bmove authors")
# The first line of every package description; each adds its own text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "block memory copy in 256-byte blocks")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev demo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${bmove_package_release})
# Finds the C and C++ runtime versions the program needs (dpkg-dev); the
# program's need of libbmove1, which that cannot know of, is stated below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${bmove_library_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "bmove copies a range of bytes upward in whole blocks of 256 bytes, each
block as 32-bit words with the destination aligned first, and the rest
byte by byte. It needs no alignment and calls nothing from the C library.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libbmove-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${bmove_library_package} (= ${bmove_package_version})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "The header bmove.h for C and C++, the static archive, the pkg-config file,
the CMake package and the manual page bmove(3).")

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME bmove-demo)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION misc)
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "${bmove_library_package} (>= ${PROJECT_VERSION})")
endif()
set(CPACK_COMPONENT_DEMO_DESCRIPTION
  "bmove-demo COUNT fills COUNT integers, copies them with bmove and lists the
copy, then does the same with COUNT characters.")

include(CPack)
