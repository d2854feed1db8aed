// poseview's resource table: the embedded XRC (dialog templates, icon), the ids of its names and the
// string table.
#include "dialog/resources.h"

#include "resource.h"

void InitXmlResource_poseview_core();

namespace dialog {

const ResourceTable& AppResources() {
  static const ResourceName names[] = {
      {IDD_ABOUTBOX, "IDD_ABOUTBOX"},
      {IDD_POSEVIEW_DIALOG, "IDD_POSEVIEW_DIALOG"},
      {IDR_MAINFRAME, "IDR_MAINFRAME"},
      {IDC_SKELETON, "IDC_SKELETON"},
      {IDOK, "IDOK"},
      {IDC_STATIC, "IDC_STATIC"},
  };
  static const StringResource strings[] = {
      {IDS_ABOUTBOX, L"关于 poseview(&A)..."},
  };
  static const ResourceTable table = {&InitXmlResource_poseview_core, names, sizeof names / sizeof names[0],
                                      strings, sizeof strings / sizeof strings[0]};
  return table;
}

}  // namespace dialog
