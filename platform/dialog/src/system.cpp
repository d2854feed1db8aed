/*
 * Answers the system queries the layer supports: icons are 32 pixels square, other metrics are
 * zero.
 */
#include "dialog/system.h"

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // wxWidgets registers its controls itself.
  return init != nullptr ? TRUE : FALSE;
}
