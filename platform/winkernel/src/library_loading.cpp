#include <dlfcn.h>

#include <string>

#include "winkernel.h"

namespace {

// UTF-32 (Linux wchar_t) to UTF-8 for dlopen; an invalid code point makes the name unusable.
bool ToUtf8(LPCWSTR wide, std::string& out) {
  for (; *wide != L'\0'; ++wide) {
    auto c = static_cast<char32_t>(*wide);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return false;
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" HMODULE LoadLibraryW(LPCWSTR fileName) {
  std::string name;
  if (fileName == nullptr || *fileName == L'\0' || !ToUtf8(fileName, name)) return nullptr;
  // dlopen's search for a bare name: the caller's run path, LD_LIBRARY_PATH, the system's
  // directories. It does not look in the current directory.
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}

extern "C" BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (module == nullptr) return FALSE;
  *module = nullptr;
  if (flags != GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS || moduleName == nullptr) return FALSE;
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(moduleName), &info) == 0 || info.dli_fname == nullptr)
    return FALSE;
  // RTLD_NOLOAD only takes another reference to what is already loaded.
  *module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  return *module != nullptr ? TRUE : FALSE;
}
