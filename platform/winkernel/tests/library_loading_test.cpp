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

}  // namespace
