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
# registries of its own, each made by posewire_openni_registry:
#
#   posewire_openni_registry(ROOT [MODULE...])
#
# writes ROOT/var/lib/ni/modules.xml listing each MODULE, a target of the build (its file) or a
# file's absolute path, in the order given. POSEWIRE_OPENNI_PLAYER_MODULES are Debian's modules that
# play .oni recordings (mock nodes, codecs, recorder).
function(posewire_openni_registry root)
  set(entries "")
  foreach(module IN LISTS ARGN)
    if(TARGET ${module})
      string(APPEND entries "    <Module path=\"$<TARGET_FILE:${module}>\" />\n")
    else()
      string(APPEND entries "    <Module path=\"${module}\" />\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT "${root}/var/lib/ni/modules.xml" CONTENT "<Modules>\n${entries}</Modules>\n")
endfunction()
set(POSEWIRE_OPENNI_PLAYER_MODULES
  /usr/lib/libnimMockNodes.so.0 /usr/lib/libnimCodecs.so.0 /usr/lib/libnimRecorder.so.0)

# One listing the simulated sensor (platform/simsensor), and an empty one.
set(POSEWIRE_OPENNI_ROOT "${CMAKE_BINARY_DIR}/openni" CACHE INTERNAL "")
set(POSEWIRE_OPENNI_EMPTY_ROOT "${CMAKE_BINARY_DIR}/openni-empty" CACHE INTERNAL "")
posewire_openni_registry("${POSEWIRE_OPENNI_EMPTY_ROOT}")
