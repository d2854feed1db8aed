#include "library_pin.h"

#include <dlfcn.h>

void* PinOwnLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinOwnLibrary), &info) == 0 || info.dli_fname == nullptr)
    return nullptr;
  // RTLD_NOLOAD only takes another reference to what is already loaded.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void UnpinOwnLibrary(void* pin) {
  if (pin != nullptr) dlclose(pin);
}
