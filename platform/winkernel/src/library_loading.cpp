/*
 * Maps the Windows module calls onto dlopen, dlsym, dlclose and dladdr, converting names between
 * Linux's UTF-32 wchar_t and the UTF-8 used for file names. An HMODULE is the dlopen handle
 * itself, so a successful LoadLibraryW or GetModuleHandleExW holds one reference that one
 * FreeLibrary gives back. Failures come back as null, FALSE or 0.
 */
#include <dlfcn.h>
#include <unistd.h>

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
      // Surrogates are not characters in UTF-32. A valid value such as U+4E2D becomes E4 B8 AD.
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

// UTF-8 to UTF-32; malformed or overlong sequences and surrogates make the text unusable.
bool FromUtf8(const std::string& text, std::wstring& out) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // Refuses a stray continuation byte and a sequence cut off by the end: a lone C3 has i + extra
    // = 1, equal to the size.
    if (extra < 0 || i + extra >= text.size()) return false;
    // The mask keeps the lead's payload bits: for C3 A9 it is 0x1F, giving 3, and the next byte
    // makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by the count of continuation bytes, so C0 80, which decodes to 0, fails against 0x80
    // as overlong.
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out += static_cast<wchar_t>(c);
    i += 1 + extra;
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
  // In glibc a null handle is RTLD_DEFAULT, which would search the global scope instead of
  // failing.
  if (module == nullptr || procName == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size) {
  if (module != nullptr || fileName == nullptr || size == 0) return 0;
  std::string path(4096, '\0');  // PATH_MAX bytes
  const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
  // readlink neither terminates the text nor reports truncation, so a completely filled buffer
  // counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return 0;
  path.resize(static_cast<size_t>(length));
  std::wstring wide;
  if (!FromUtf8(path, wide)) return 0;
  // An equal length is also too small, because the terminator needs a place: size 4 gets three
  // characters and a null. A result equal to size therefore means truncation.
  if (wide.size() >= size) {
    wide.copy(fileName, size - 1);
    fileName[size - 1] = L'\0';
    return size;
  }
  wide.copy(fileName, wide.size());
  fileName[wide.size()] = L'\0';
  return static_cast<DWORD>(wide.size());
}

extern "C" BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (module == nullptr) return FALSE;
  *module = nullptr;
  // With this flag moduleName is not text but an address inside the wanted module; other flag
  // combinations are refused.
  if (flags != GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS || moduleName == nullptr) return FALSE;
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(moduleName), &info) == 0 || info.dli_fname == nullptr)
    return FALSE;
  // RTLD_NOLOAD only takes another reference to what is already loaded.
  *module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  return *module != nullptr ? TRUE : FALSE;
}
