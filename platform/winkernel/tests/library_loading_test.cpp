/*
 * Tests the module calls against the real dynamic loader, using the system's libm and a small test
 * module. Loading with RTLD_NOLOAD serves as an independent probe of whether the module is still
 * in the process, which makes the reference counting visible.
 */
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

#include "winkernel.h"

namespace {

TEST(LibraryLoading, LoadsBindsAndFrees) {
  HMODULE libm = LoadLibraryW(L"libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(libm, "no_such_function_here"), nullptr);
  EXPECT_TRUE(FreeLibrary(libm));
}

TEST(LibraryLoading, MissingOrBadNamesGiveNull) {
  EXPECT_EQ(LoadLibraryW(L"libdoes-not-exist-anywhere.so"), nullptr);
  // The three characters need two, three and four bytes in UTF-8, so this passes through each
  // multi-byte branch of the conversion before the file is not found.
  EXPECT_EQ(LoadLibraryW(L"/tmp/\u00e9\u4e2d\U0001F600.so"), nullptr);
  // A lone surrogate has no UTF-8 form, so the name is refused before the loader sees it.
  const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  EXPECT_EQ(LoadLibraryW(surrogate), nullptr);
  EXPECT_EQ(LoadLibraryW(L""), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(LibraryLoading, ProgramFileNameIsTheRunningProgramsAbsolutePath) {
  char narrow[4096];
  const ssize_t length = readlink("/proc/self/exe", narrow, sizeof narrow);
  ASSERT_GT(length, 0);
  // Widening byte by byte is correct only for ASCII, where each byte is one character.
  const std::wstring expected(narrow, narrow + length);  // the build path is ASCII
  wchar_t path[4096];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4096), expected.size());
  EXPECT_EQ(std::wstring(path), expected);
  // Too small: truncated, terminated, and the buffer's size returned.
  wchar_t small[5] = {L'x', L'x', L'x', L'x', L'x'};
  // The array has one element more than the size passed, so the untouched last x proves that
  // nothing is written past the limit.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(std::wstring(small), expected.substr(0, 3));
  EXPECT_EQ(small[4], L'x');
  // Only the program's own name is supported, so any non-null module gets 0.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(path), path, 4096), 0u);
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 0), 0u);
}

bool Loaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  // A successful probe takes a reference of its own, which must be dropped or the probe itself
  // would keep the module loaded.
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// The reference from an address keeps the module loaded after the loader's own reference is gone,
// until it is freed in turn.
TEST(LibraryLoading, ModuleFromAddressHoldsTheModule) {
  // The final check means something only if nothing else had loaded the module beforehand.
  ASSERT_FALSE(Loaded(WINKERNEL_TEST_MODULE_UTF8));
  HMODULE loaded = LoadLibraryW(WINKERNEL_TEST_MODULE);
  ASSERT_NE(loaded, nullptr);
  const FARPROC answer = GetProcAddress(loaded, "TestModuleAnswer");
  ASSERT_NE(answer, nullptr);

  HMODULE pinned = nullptr;
  ASSERT_TRUE(
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(answer), &pinned));
  EXPECT_EQ(pinned, loaded);  // the same module, as on Windows
  // Drops the reference from LoadLibraryW; the one taken through the address remains, so the
  // function can still be called below.
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(Loaded(WINKERNEL_TEST_MODULE_UTF8));
  EXPECT_EQ(GetProcAddress(pinned, "TestModuleAnswer"), answer);
  EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 42);
  EXPECT_TRUE(FreeLibrary(pinned));
  // With both references returned the loader has unmapped the module, and answer must no longer be
  // called.
  EXPECT_FALSE(Loaded(WINKERNEL_TEST_MODULE_UTF8));
}

TEST(LibraryLoading, ModuleFromAddressRefusals) {
  int onTheStack = 0;
  // Loaded is a function of this test program, so its address lies in the executable and not in a
  // shared object.
  const auto address = reinterpret_cast<LPCWSTR>(&Loaded);
  struct Case {
    const char* what;
    DWORD flags;
    LPCWSTR name;
  } cases[] = {
      {"address in no module", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
       reinterpret_cast<LPCWSTR>(&onTheStack)},
      // The program is never unloaded: there is no shared object to hold.
      {"address in the program", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address},
      {"null address", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr},
      {"by name", 0, L"libm.so.6"},
      {"other flags", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | 0x1u, address},
  };
  for (const Case& c : cases) {
    // Starts as a non-null value, so the check below proves that a refusal clears the output.
    HMODULE module = reinterpret_cast<HMODULE>(std::uintptr_t{1});
    EXPECT_FALSE(GetModuleHandleExW(c.flags, c.name, &module)) << c.what;
    EXPECT_EQ(module, nullptr) << c.what;
  }
  // With nowhere to store the result, the call refuses before looking at the address.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, nullptr));
}

}  // namespace
