/*
 * Creates static text windows from XRC and paints them: the handler recognises the class name and
 * builds the control from the node's values, and each paint event redraws background and label.
 */
#include "static_control.h"

#include <wx/dcclient.h>

namespace dialog {

StaticControl::StaticControl(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE) {
  SetLabel(label);
  // Leaves the background to OnPaint, which must therefore clear the whole area before drawing the
  // text.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &StaticControl::OnPaint, this);
}

void StaticControl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxBLACK);
  dc.DrawText(GetLabel(), 0, 0);
}

StaticControlXmlHandler::StaticControlXmlHandler() {
  // Style names must be registered before GetStyle can translate them.
  XRC_ADD_STYLE(wxBORDER_SIMPLE);
  XRC_ADD_STYLE(wxBORDER_NONE);
}

wxObject* StaticControlXmlHandler::DoCreateResource() {
  auto* control =
      new StaticControl(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(), GetStyle());
  SetupWindow(control);
  return control;
}

bool StaticControlXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "StaticControl"); }

}  // namespace dialog
