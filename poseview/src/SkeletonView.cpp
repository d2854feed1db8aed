#include "SkeletonView.h"

#include "poseviewDlg.h"
#include "resource.h"

namespace {

// Metres shown across the filled part of the canvas.
const float kSpanX = 2.2f;
const float kSpanY = 1.6f;
// The filled part of the canvas.
const float kFill = 0.8f;
const double kCentre = 0.5;
// Dot radius, px.
const int kDotRadius = 5;
const COLORREF kBackground = RGB(0, 0, 0);
const COLORREF kDot = RGB(119, 255, 0);

// Whether truncating v towards zero gives an int; false for NaN.
bool FitsInInt(double v) { return v > -2147483649.0 && v < 2147483648.0; }

}  // namespace

void DrawSkeleton(CDC& dc, int width, int height, const SkeletonJoint joints[SKELETON_JOINT_COUNT]) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Each value in double precision, rounded once when stored: in float steps sy is one unit in the
  // last place off for many heights (13 px: 6.5000005 instead of 6.5).
  const float cx = static_cast<float>(static_cast<double>(w) * kCentre);
  const float cy = static_cast<float>(static_cast<double>(h) * kCentre);
  const float sx = static_cast<float>(static_cast<double>(w) * kFill / kSpanX);
  const float sy = static_cast<float>(static_cast<double>(h) * kFill / kSpanY);

  CBrush background;
  background.CreateSolidBrush(kBackground);
  CBrush* previous = dc.SelectObject(&background);
  dc.Rectangle(0, 0, width, height);
  dc.SelectObject(previous);
  background.DeleteObject();

  CBrush dot;
  dot.CreateSolidBrush(kDot);
  previous = dc.SelectObject(&dot);
  for (int i = 0; i < SKELETON_JOINT_COUNT; ++i) {
    // The product is rounded to float before the centre is added.
    const float x = joints[i].x * sx + cx;
    const float y = joints[i].y * sy + cy;
    const double left = static_cast<double>(x) - kDotRadius, right = static_cast<double>(x) + kDotRadius;
    const double top = static_cast<double>(y) - kDotRadius, bottom = static_cast<double>(y) + kDotRadius;
    // A box that no int can hold (a NaN or a huge joint) lies off any canvas: no dot.
    if (!(FitsInInt(left) && FitsInInt(right) && FitsInInt(top) && FitsInInt(bottom))) continue;
    // Box edges are truncated towards zero: an edge at -2.5 lands on -2.
    dc.Ellipse(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
               static_cast<int>(bottom));
  }
  dc.SelectObject(previous);
  dot.DeleteObject();
}

// A new frame, if there is one, is drawn straight onto the canvas control, outside the paint cycle;
// repainting the dialog shows the control's own content again until the next frame.
void CposeviewDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == 1) {
    SkeletonJoint joints[SKELETON_JOINT_COUNT] = {};
    if (m_kinect.GetSkeleton(joints) == 0) {
      CWnd* canvas = GetDlgItem(IDC_SKELETON);
      CDC* pDC = canvas->GetDC();
      CRect rect;
      canvas->GetClientRect(&rect);
      DrawSkeleton(*pDC, rect.Width(), rect.Height(), joints);
      canvas->ReleaseDC(pDC);
    }
  }
  CDialogEx::OnTimer(nIDEvent);
}
