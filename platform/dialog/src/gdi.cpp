// The rasteriser behind CDC. Pixel (x, y) covers the unit square [x, x+1) x [y, y+1); a figure with
// the bounding box (left, top, right, bottom) covers the columns left..right-1 and rows top..bottom-1,
// as Windows draws with a one-pixel pen.
#include <algorithm>
#include <utility>

#include "dialog/gdi.h"
#include "dialog/system.h"
#include "icon_resource.h"

namespace {

CBrush& StockWhiteBrush() {
  static CBrush* brush = [] {
    auto* b = new CBrush;
    b->CreateSolidBrush(RGB(255, 255, 255));
    return b;
  }();
  return *brush;
}

void Normalise(int& left, int& top, int& right, int& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

}  // namespace

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  if (m_created) return FALSE;
  m_created = true;
  m_color = color;
  return TRUE;
}

BOOL CBrush::DeleteObject() {
  if (!m_created) return FALSE;
  m_created = false;
  return TRUE;
}

CDC::CDC(int width, int height, COLORREF background)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height, background),
      m_touched(static_cast<size_t>(m_width) * m_height, 0),
      m_brush(&StockWhiteBrush()) {}

CDC::~CDC() = default;

CBrush* CDC::SelectObject(CBrush* brush) {
  if (brush == nullptr) return nullptr;
  CBrush* previous = m_brush;
  m_brush = brush;
  return previous;
}

const CBrush* CDC::CurrentBrush() const {
  return m_brush != nullptr && m_brush->IsCreated() ? m_brush : nullptr;
}

bool CDC::AnyTouched() const {
  return std::any_of(m_touched.begin(), m_touched.end(), [](unsigned char t) { return t != 0; });
}

void CDC::Plot(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[Index(x, y)] = color;
  m_touched[Index(x, y)] = 1;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  Normalise(left, top, right, bottom);
  if (right - left < 1 || bottom - top < 1) return TRUE;
  const CBrush* brush = CurrentBrush();
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
      if (edge) {
        Plot(x, y, m_penColor);
      } else if (brush != nullptr) {
        Plot(x, y, brush->Color());
      }
    }
  }
  return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  Normalise(left, top, right, bottom);
  const int w = right - left;
  const int h = bottom - top;
  if (w < 1 || h < 1) return TRUE;
  // A pixel belongs to the ellipse when its centre lies inside the ellipse inscribed in the box; it is
  // outline when one of its four neighbours does not.
  const double cx = left + w / 2.0;
  const double cy = top + h / 2.0;
  const double rx = w / 2.0;
  const double ry = h / 2.0;
  auto inside = [&](int x, int y) {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const double dx = (x + 0.5 - cx) / rx;
    const double dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  const CBrush* brush = CurrentBrush();
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      if (edge) {
        Plot(x, y, m_penColor);
      } else if (brush != nullptr) {
        Plot(x, y, brush->Color());
      }
    }
  }
  return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  const int size = GetSystemMetrics(SM_CXICON);
  std::vector<uint32_t> rgba;
  if (!dialog::IconPixels(icon, size, rgba)) return FALSE;
  // Like a classic icon's AND mask: a pixel is either drawn or left alone.
  for (int iy = 0; iy < size; ++iy) {
    for (int ix = 0; ix < size; ++ix) {
      const uint32_t p = rgba[static_cast<size_t>(iy) * size + ix];
      if ((p >> 24) >= 128) Plot(x + ix, y + iy, RGB(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
    }
  }
  return TRUE;
}
