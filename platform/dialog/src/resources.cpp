/*
 * Makes the application's resource tables available at run time: strings by id, names by id, and
 * icons built from XRC bitmaps. AppResources supplies the tables; the string map is copied from
 * them on first use, while XRC is loaded once through EnsureResourcesLoaded, which
 * LoadIconResource calls itself. Strings and icons are then served from process-wide maps.
 */
#include "dialog/resources.h"

#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "icon_resource.h"
#include "static_control.h"

namespace dialog {
namespace {

// The sizes an icon resource may carry.
constexpr int kIconSizes[] = {16, 24, 32, 48, 256};

// Filled once and then changed in place, so a text set by ReplaceString is what later LoadString
// calls return.
std::map<UINT, std::wstring>& StringTable() {
  static std::map<UINT, std::wstring>* table = [] {
    auto* t = new std::map<UINT, std::wstring>;
    const ResourceTable& res = AppResources();
    for (size_t i = 0; i < res.stringCount; ++i) (*t)[res.strings[i].id] = res.strings[i].text;
    return t;
  }();
  return *table;
}

}  // namespace

void EnsureResourcesLoaded() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxXmlResource* xrc = wxXmlResource::Get();
  xrc->InitAllHandlers();
  xrc->AddHandler(new StaticControlXmlHandler);
  // The XRC names carry the Windows ids, so that controls and commands keep their numbers.
  const ResourceTable& res = AppResources();
  // GetXRCID uses the passed number only for a name it has not met yet, so the names are
  // registered before the XRC is loaded.
  for (size_t i = 0; i < res.nameCount; ++i) {
    wxXmlResource::GetXRCID(res.names[i].name, res.names[i].id);
  }
  res.loadXrc();
}

const char* ResourceNameOf(int id) {
  const ResourceTable& res = AppResources();
  for (size_t i = 0; i < res.nameCount; ++i) {
    if (res.names[i].id == id) return res.names[i].name;
  }
  return nullptr;
}

void ReplaceString(UINT id, const wchar_t* text) { StringTable()[id] = text; }

HICON LoadIconResource(UINT id) {
  // Never destroyed: icons hold wxWidgets objects that must not outlive wxWidgets' own shutdown.
  static auto* icons = new std::map<UINT, IconResource*>;
  auto found = icons->find(id);
  if (found != icons->end()) return found->second;
  const char* name = ResourceNameOf(static_cast<int>(id));
  if (name == nullptr) return nullptr;
  EnsureResourcesLoaded();
  auto* icon = new IconResource;
  for (int size : kIconSizes) {
    // An icon named ABC is looked up as ABC_16, ABC_24 and so on; sizes that are absent are
    // skipped.
    const wxString image = wxString::Format("%s_%d", name, size);
    if (wxXmlResource::Get()->GetResourceNode(image) == nullptr) continue;
    wxBitmap bitmap = wxXmlResource::Get()->LoadBitmap(image);
    if (!bitmap.IsOk()) continue;
    wxIcon wxicon;
    wxicon.CopyFromBitmap(bitmap);
    icon->bundle.AddIcon(wxicon);
    icon->images[size] = bitmap.ConvertToImage();
  }
  // Failure is not remembered, so a later call tries again.
  if (icon->images.empty()) {
    delete icon;
    return nullptr;
  }
  (*icons)[id] = icon;
  return icon;
}

}  // namespace dialog

// An unknown id empties the string as well as returning FALSE.
BOOL CString::LoadString(UINT id) {
  auto& table = dialog::StringTable();
  auto found = table.find(id);
  if (found == table.end()) {
    m_text.clear();
    return FALSE;
  }
  m_text = found->second;
  return TRUE;
}
