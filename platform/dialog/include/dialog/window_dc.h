// Device contexts of a window (CWnd, window.h): drawn by the layer's own rasteriser (CDC, gdi.h), and
// the pixels a drawing touched are copied onto the window when the context is released.
#pragma once

#include <memory>

#include "dialog/gdi.h"

class CWnd;
class wxPaintDC;

// A device context for a window's client area, usable outside the paint cycle. What was drawn reaches
// the window when the context is released (CWnd::ReleaseDC).
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  CWnd* m_wnd;
};

// The device context of a WM_PAINT handler; what was drawn reaches the window when it goes out of
// scope.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;

  // Paint contexts made so far in the program (GUI thread): a window's paint event makes one of its
  // own when its WM_PAINT handler made none.
  static unsigned long MadeSoFar() { return s_made; }

 private:
  static unsigned long s_made;
  std::unique_ptr<wxPaintDC> m_dc;
};
