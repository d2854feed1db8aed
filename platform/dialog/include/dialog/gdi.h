// Device contexts with exact Windows drawing semantics, drawn by our own rasteriser into an in-memory
// image. Windows' device contexts (CClientDC, CPaintDC in window_dc.h) copy the pixels a drawing touched
// onto the window when they are released, so what reaches the screen is pixel-exact and the same
// drawing can be checked without a display.
#pragma once

#include <vector>

#include "dialog/win_types.h"

// An icon resource (see resources.h); opaque here.
struct IconResource;
typedef IconResource* HICON;
typedef HICON HCURSOR;

class CDC;
typedef CDC* HDC;

struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};
typedef RECT* LPRECT;

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator LPRECT() { return this; }
};

// A solid brush. The colour is fixed by CreateSolidBrush; DeleteObject makes the brush empty again.
class CBrush {
 public:
  CBrush() = default;
  CBrush(const CBrush&) = delete;
  CBrush& operator=(const CBrush&) = delete;
  BOOL CreateSolidBrush(COLORREF color);
  BOOL DeleteObject();
  bool IsCreated() const { return m_created; }
  COLORREF Color() const { return m_color; }

 private:
  bool m_created = false;
  COLORREF m_color = 0;
};

// A device context over a width x height image. Its current pen is the default one of a fresh
// Windows device context: solid black, one pixel wide. Its default brush is the stock white brush.
// Drawing outside the image is clipped.
class CDC {
 public:
  CDC(int width, int height, COLORREF background);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Selects `brush` and returns the previously selected one (the stock white brush at first).
  CBrush* SelectObject(CBrush* brush);

  // Windows rectangle: the outline in the pen covers columns left..right-1 and rows top..bottom-1
  // (right and bottom are exclusive); the inside is filled with the brush. Reversed edges are swapped.
  BOOL Rectangle(int left, int top, int right, int bottom);

  // Windows ellipse inscribed in the same exclusive bounding box, outlined in the pen and filled with
  // the brush.
  BOOL Ellipse(int left, int top, int right, int bottom);

  // Draws the icon's SM_CXICON x SM_CYICON image with its top-left corner at (x, y).
  BOOL DrawIcon(int x, int y, HICON icon);

  HDC GetSafeHdc() { return this; }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  COLORREF GetPixel(int x, int y) const { return m_pixels[Index(x, y)]; }
  // Whether any drawing has set this pixel since the context was made.
  bool IsTouched(int x, int y) const { return m_touched[Index(x, y)] != 0; }
  bool AnyTouched() const;

 protected:
  const std::vector<COLORREF>& Pixels() const { return m_pixels; }

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * m_width + x; }
  void Plot(int x, int y, COLORREF color);
  const CBrush* CurrentBrush() const;

  int m_width;
  int m_height;
  std::vector<COLORREF> m_pixels;
  std::vector<unsigned char> m_touched;
  CBrush* m_brush;
  COLORREF m_penColor = RGB(0, 0, 0);
};
