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
# posewire_openni_module(NAME SOURCES source... LIBS lib... [BUNDLE lib...])
#
# An OpenNI module of ours, libNAME.so: only OpenNI's entry points exported, no undefined symbols, a
# versioned SONAME (libNAME.so.1) on the one file name a registry holds, so that no version links
# can leave a registry pointing past an upgrade. Programs not built with the sanitizer (Debian's
# OpenNI samples and tools, niReg) cannot load a sanitized module: sanitizer trees also build
# NAME_plain, the same module without the sanitizer, as plain/libNAME.so. It is built from the same
# SOURCES and the sources of the static libraries named in BUNDLE (which NAME links like LIBS), each
# source listed once. NAME_PLAIN_TARGET is set to the target unsanitized programs load.
function(posewire_openni_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS;BUNDLE" ${ARGN})
  set(soname -Wl,-soname,lib${name}.so.1)
  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_BUNDLE} ${M_LIBS})
  set(targets ${name})
  if(POSEWIRE_SANITIZER)
    # The bundled libraries' own sources, includes and dependencies, built again without it.
    set(sources ${M_SOURCES})
    set(libs ${M_LIBS})
    foreach(lib IN LISTS M_BUNDLE)
      get_target_property(lib_sources ${lib} SOURCES)
      get_target_property(lib_dir ${lib} SOURCE_DIR)
      foreach(source IN LISTS lib_sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${lib_dir}")
        list(APPEND sources "${source}")
      endforeach()
      get_target_property(lib_links ${lib} INTERFACE_LINK_LIBRARIES)
      if(lib_links)
        list(APPEND libs ${lib_links})
      endif()
    endforeach()
    list(REMOVE_ITEM libs ${M_BUNDLE})
    add_library(${name}_plain SHARED ${sources})
    foreach(lib IN LISTS M_BUNDLE)
      target_include_directories(${name}_plain PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_link_libraries(${name}_plain PRIVATE ${libs})
    posewire_without_sanitizer(${name}_plain)
    set_target_properties(${name}_plain PROPERTIES
      OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/plain")
    list(APPEND targets ${name}_plain)
    set(${name}_PLAIN_TARGET ${name}_plain PARENT_SCOPE)
  else()
    set(${name}_PLAIN_TARGET ${name} PARENT_SCOPE)
  endif()
  foreach(target IN LISTS targets)
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON NO_SONAME ON)
    target_link_options(${target} PRIVATE -Wl,--no-undefined ${soname})
  endforeach()
endfunction()

set(POSEWIRE_OPENNI_PLAYER_MODULES
  /usr/lib/libnimMockNodes.so.0 /usr/lib/libnimCodecs.so.0 /usr/lib/libnimRecorder.so.0)

# One listing the simulated sensor (platform/simsensor), and an empty one.
set(POSEWIRE_OPENNI_ROOT "${CMAKE_BINARY_DIR}/openni" CACHE INTERNAL "")
set(POSEWIRE_OPENNI_EMPTY_ROOT "${CMAKE_BINARY_DIR}/openni-empty" CACHE INTERNAL "")
posewire_openni_registry("${POSEWIRE_OPENNI_EMPTY_ROOT}")
