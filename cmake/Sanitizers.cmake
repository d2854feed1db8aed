# POSEWIRE_SANITIZER selects one sanitizer build for the whole tree:
#   address - AddressSanitizer with UndefinedBehaviorSanitizer
#   thread  - ThreadSanitizer
set(POSEWIRE_SANITIZER "" CACHE STRING "address, thread or empty")

if(POSEWIRE_SANITIZER STREQUAL "address")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(POSEWIRE_SANITIZER STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT POSEWIRE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "POSEWIRE_SANITIZER must be address, thread or empty")
endif()

if(_san)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# posewire_without_sanitizer(TARGET): builds TARGET without the tree's sanitizer, for what runs where
# a sanitizer runtime cannot (Debian's OpenNI programs loading a module, valgrind).
function(posewire_without_sanitizer target)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "sanitize|omit-frame-pointer")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()
