// The Windows static text control as dialogs use it: a window that paints its own text, left-aligned
// from its top-left corner, with an optional one-pixel border. Unlike wxStaticText it is a real window
// of its own, so drawing on it through a client device context is clipped to it and keeps its border.
//
// In XRC: <object class="StaticControl" name="IDC_..."><label>text</label>
//           <style>wxBORDER_SIMPLE</style></object>
#pragma once

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

namespace dialog {

class StaticControl : public wxWindow {
 public:
  StaticControl(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                const wxSize& size, long style);

 private:
  void OnPaint(wxPaintEvent& event);
};

class StaticControlXmlHandler : public wxXmlResourceHandler {
 public:
  StaticControlXmlHandler();
  wxObject* DoCreateResource() override;
  bool CanHandle(wxXmlNode* node) override;
};

}  // namespace dialog
