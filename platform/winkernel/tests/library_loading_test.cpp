#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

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
  EXPECT_EQ(LoadLibraryW(L"/tmp/\u00e9\u4e2d\U0001F600.so"), nullptr);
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
  const std::wstring expected(narrow, narrow + length);  // the build path is ASCII
  wchar_t path[4096];
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4096), expected.size());
  EXPECT_EQ(std::wstring(path), expected);
  // Too small: truncated, terminated, and the buffer's size returned.
  wchar_t small[5] = {L'x', L'x', L'x', L'x', L'x'};
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(std::wstring(small), expected.substr(0, 3));
  EXPECT_EQ(small[4], L'x');
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(path), path, 4096), 0u);
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 0), 0u);
}

}  // namespace
