// Client and paint device contexts: the pixels a drawing touched are copied onto the window, all
// others are left as the window shows them.
#include <algorithm>
#include <array>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/window.h>

#include "dialog/window_dc.h"

#include "dialog/window.h"

namespace {

// Zero when the wrapper has no window, which gives an empty context.
int ClientWidth(CWnd* wnd) {
  CRect rect;
  wnd->GetClientRect(rect);
  return rect.Width();
}

int ClientHeight(CWnd* wnd) {
  CRect rect;
  wnd->GetClientRect(rect);
  return rect.Height();
}

void CopyTouched(const CDC& dc, wxDC& target) {
  if (!dc.AnyTouched()) return;
  const int w = dc.Width();
  const int h = dc.Height();
  wxImage image(w, h, false);
  // The untouched pixels get a mask colour that no touched pixel has.
  static const std::array<COLORREF, 4> kMaskCandidates = {RGB(1, 2, 3), RGB(254, 1, 253), RGB(3, 250, 7),
                                                          RGB(9, 8, 251)};
  COLORREF mask = kMaskCandidates[0];
  for (COLORREF candidate : kMaskCandidates) {
    bool used = false;
    for (int y = 0; y < h && !used; ++y) {
      // Only touched pixels count; if one is RGB(1, 2, 3), the first candidate is rejected and
      // RGB(254, 1, 253) is tried next.
      for (int x = 0; x < w && !used; ++x) used = dc.IsTouched(x, y) && dc.GetPixel(x, y) == candidate;
    }
    if (!used) {
      mask = candidate;
      break;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = dc.IsTouched(x, y) ? dc.GetPixel(x, y) : mask;
      image.SetRGB(x, y, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  image.SetMaskColour(GetRValue(mask), GetGValue(mask), GetBValue(mask));
  target.DrawBitmap(wxBitmap(image), 0, 0, true);
}

}  // namespace

// The black background is never copied to the window; only touched pixels are.
CClientDC::CClientDC(CWnd* wnd) : CDC(ClientWidth(wnd), ClientHeight(wnd), RGB(0, 0, 0)), m_wnd(wnd) {}

CClientDC::~CClientDC() {
  // A window detached in the meantime leaves nothing to draw on, so the pixels are dropped.
  if (m_wnd->GetWxWindow() == nullptr) return;
  wxClientDC dc(m_wnd->GetWxWindow());
  CopyTouched(*this, dc);
}

// The wxPaintDC is opened here and held until destruction, so an object must be made inside a
// paint event.
CPaintDC::CPaintDC(CWnd* wnd)
    : CDC(ClientWidth(wnd), ClientHeight(wnd), RGB(0, 0, 0)),
      m_wnd(wnd),
      m_dc(std::make_unique<wxPaintDC>(wnd->GetWxWindow())) {
  // AttachTopLevel compares this count around WM_PAINT to learn whether a handler made a paint
  // context.
  ++s_made;
}

unsigned long CPaintDC::s_made = 0;

CPaintDC::~CPaintDC() {
  // The observer sees the finished drawing before it reaches the window; m_dc is still alive here
  // because members are destroyed after the body.
  CWnd::NotifyPaintDC(*m_wnd, *this);
  CopyTouched(*this, *m_dc);
}
