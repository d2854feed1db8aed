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
