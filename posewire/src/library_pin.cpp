/*
 * Takes and drops counted references to the module this code runs in.
 */
#include "library_pin.h"

#include "winkernel.h"

void* PinOwnLibrary() {
  HMODULE module = nullptr;
  // The function's own address identifies the module, so no file name is needed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PinOwnLibrary),
                     &module);
  return module;
}

void UnpinOwnLibrary(void* pin) {
  if (pin != nullptr) FreeLibrary(pin);
}
