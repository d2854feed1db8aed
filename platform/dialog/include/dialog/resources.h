// A program's resources: dialog templates and icons as XRC (embedded with wxrc --cpp-code), the string
// table, and the numeric ids of the XRC names. The program defines dialog::AppResources(); the layer
// reads it the first time a resource is needed.
//
// In the XRC file, a dialog or control is named by its resource id's symbol ("IDD_ABOUTBOX", "IDOK"),
// and icon N is a set of wxBitmap objects named "<symbol>_<size>" (e.g. "IDR_MAINFRAME_32").
#pragma once

#include <string>

#include "dialog/gdi.h"
#include "dialog/win_types.h"

namespace dialog {

struct ResourceName {
  int id;
  const char* name;
};

struct StringResource {
  UINT id;
  const wchar_t* text;
};

struct ResourceTable {
  void (*loadXrc)();  // the function wxrc generated
  const ResourceName* names;
  size_t nameCount;
  const StringResource* strings;
  size_t stringCount;
};

// Defined by the program.
const ResourceTable& AppResources();

// Loads the XRC resources and registers the ids once; later calls do nothing. Needs wxWidgets to be
// initialised.
void EnsureResourcesLoaded();

// The XRC name of a resource id, or null.
const char* ResourceNameOf(int id);

// Replaces one entry of the string table for the rest of the process (tests of resource-dependent
// behaviour use it).
void ReplaceString(UINT id, const wchar_t* text);

// The icon resource `id` (null if there is none). Icons live as long as the process.
HICON LoadIconResource(UINT id);

}  // namespace dialog

// A string, as the dialog code needs it: loadable from the string table, convertible to LPCTSTR.
class CString {
 public:
  CString() = default;
  CString(LPCTSTR text) : m_text(text != nullptr ? text : L"") {}  // NOLINT: implicit like the original
  // Loads string `id` from the string table; FALSE (and empty) when there is none.
  BOOL LoadString(UINT id);
  BOOL IsEmpty() const { return m_text.empty(); }
  int GetLength() const { return static_cast<int>(m_text.size()); }
  operator LPCTSTR() const { return m_text.c_str(); }  // NOLINT

 private:
  std::wstring m_text;
};
