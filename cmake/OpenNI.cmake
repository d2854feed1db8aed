# Debian's OpenNI 1.x. Its headers are included as system headers: they are noisy under -Wall.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENNI_PC REQUIRED libopenni)
add_library(openni INTERFACE)
target_include_directories(openni SYSTEM INTERFACE ${OPENNI_PC_INCLUDE_DIRS})
target_link_libraries(openni INTERFACE ${OPENNI_PC_LINK_LIBRARIES})
if(NOT OPENNI_PC_LINK_LIBRARIES)
  target_link_libraries(openni INTERFACE ${OPENNI_PC_LIBRARIES})
endif()

# OpenNI reads its module registry from $OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml. The build keeps
# two registries of its own: one listing the simulated sensor, and an empty one.
set(POSEWIRE_OPENNI_ROOT "${CMAKE_BINARY_DIR}/openni" CACHE INTERNAL "")
set(POSEWIRE_OPENNI_EMPTY_ROOT "${CMAKE_BINARY_DIR}/openni-empty" CACHE INTERNAL "")
file(MAKE_DIRECTORY "${POSEWIRE_OPENNI_EMPTY_ROOT}/var/lib/ni")
file(WRITE "${POSEWIRE_OPENNI_EMPTY_ROOT}/var/lib/ni/modules.xml"
  "<Modules>\n</Modules>\n")
