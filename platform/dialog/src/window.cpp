/*
 * Gives a wxWidgets window Windows message semantics. AttachTopLevel binds the window's events,
 * and the bound handlers turn them into SendMessage calls, directly or through the system menu
 * popup; SendMessage tries the message map first and falls back to DefWindowProc, which carries
 * out system commands on the top-level window. A CWnd also owns the timers, child wrappers and
 * system menu that hang on the window; DetachWindow drops them but leaves the window itself alone.
 */
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "dialog/window.h"
#include "dialog/window_dc.h"
#include "icon_resource.h"

namespace {

// One observer serves all windows; it is empty until set, so callers test it before calling.
std::function<void(CWnd&, const CDC&)>& ReleaseObserver() {
  static std::function<void(CWnd&, const CDC&)> observer;
  return observer;
}

std::function<void(CWnd&, const CDC&)>& PaintObserver() {
  static std::function<void(CWnd&, const CDC&)> observer;
  return observer;
}

// The default system menu of a window with these wxWidgets styles, in the Windows order and wording.
// Moving and sizing belong to the window manager here, so those items are always greyed.
void FillDefaultSystemMenu(CMenu& menu, long style) {
  const bool resizable = (style & wxRESIZE_BORDER) != 0;
  const bool minimise = (style & wxMINIMIZE_BOX) != 0;
  const bool maximise = (style & wxMAXIMIZE_BOX) != 0;
  if (resizable || minimise || maximise) {
    menu.AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, L"还原(&R)");
    menu.AppendMenu(MF_STRING | MF_GRAYED, SC_MOVE, L"移动(&M)");
    menu.AppendMenu(MF_STRING | MF_GRAYED, SC_SIZE, L"大小(&S)");
    menu.AppendMenu(MF_STRING | (minimise ? 0 : MF_GRAYED), SC_MINIMIZE, L"最小化(&N)");
    menu.AppendMenu(MF_STRING | (maximise ? 0 : MF_GRAYED), SC_MAXIMIZE, L"最大化(&X)");
    menu.AppendMenu(MF_SEPARATOR);
  } else {
    menu.AppendMenu(MF_STRING | MF_GRAYED, SC_MOVE, L"移动(&M)");
  }
  menu.AppendMenu(MF_STRING, SC_CLOSE, L"关闭(&C)\tAlt+F4");
}

}  // namespace

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  if ((flags & MF_SEPARATOR) != 0) {
    m_items.push_back({flags, 0, L""});
  } else {
    m_items.push_back({flags, id, text != nullptr ? text : L""});
  }
  return TRUE;
}

CWnd::CWnd() = default;

CWnd::~CWnd() { DetachWindow(); }

void CWnd::SetReleaseDCObserver(std::function<void(CWnd&, const CDC&)> observer) {
  ReleaseObserver() = std::move(observer);
}

void CWnd::SetPaintDCObserver(std::function<void(CWnd&, const CDC&)> observer) {
  PaintObserver() = std::move(observer);
}

void CWnd::NotifyPaintDC(CWnd& wnd, const CDC& dc) {
  if (PaintObserver()) PaintObserver()(wnd, dc);
}

// Wraps a direct child on first request and caches the wrapper, so repeated calls return the same
// pointer. The parent owns it, and it stays valid until DetachWindow.
CWnd* CWnd::GetDlgItem(int id) {
  if (m_wnd == nullptr) return nullptr;
  auto found = m_items.find(id);
  if (found != m_items.end()) return found->second.get();
  for (wxWindow* child : m_wnd->GetChildren()) {
    if (child->GetId() != id) continue;
    auto item = std::make_unique<CWnd>();
    item->m_wnd = child;
    CWnd* raw = item.get();
    m_items[id] = std::move(item);
    return raw;
  }
  return nullptr;
}

// The caller must hand the result to ReleaseDC: the drawing reaches the window only when the
// context is destroyed.
CDC* CWnd::GetDC() { return m_wnd != nullptr ? new CClientDC(this) : nullptr; }

int CWnd::ReleaseDC(CDC* dc) {
  if (dc == nullptr) return 0;
  // The observer must run before the delete, while the pixels still exist.
  if (ReleaseObserver()) ReleaseObserver()(*this, *dc);
  delete dc;
  return 1;
}

void CWnd::GetClientRect(LPRECT rect) const {
  int w = 0;
  int h = 0;
  if (m_wnd != nullptr) m_wnd->GetClientSize(&w, &h);
  *rect = RECT{0, 0, w, h};
}

BOOL CWnd::IsIconic() const {
  auto* top = dynamic_cast<wxTopLevelWindow*>(m_wnd);
  return top != nullptr && top->IsIconized() ? TRUE : FALSE;
}

HICON CWnd::SetIcon(HICON icon, BOOL) {
  HICON previous = m_icon;
  m_icon = icon;
  auto* top = dynamic_cast<wxTopLevelWindow*>(m_wnd);
  // A null icon is recorded, but the window keeps the images it has.
  if (top != nullptr && icon != nullptr) top->SetIcons(*dialog::IconBundle(icon));
  return previous;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void (*)()) {
  if (m_wnd == nullptr) return 0;
  auto& timer = m_timers[id];
  // A known id reuses its timer, so a second call restarts it with the new interval instead of
  // adding another.
  if (!timer) timer = std::make_unique<wxTimer>(m_wnd, static_cast<int>(id));
  timer->Start(static_cast<int>(elapse));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto found = m_timers.find(id);
  if (found == m_timers.end()) return FALSE;
  found->second->Stop();
  m_timers.erase(found);
  return TRUE;
}

// With bRevert the menu is rebuilt, which drops appended items and invalidates pointers returned
// earlier; the result is then null.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  if (m_sysMenu == nullptr) return nullptr;
  if (bRevert) {
    m_sysMenu = std::make_unique<CMenu>();
    FillDefaultSystemMenu(*m_sysMenu, m_wnd->GetWindowStyle());
    return nullptr;
  }
  return m_sysMenu.get();
}

void CWnd::PopupSystemMenu(int x, int y) {
  if (m_sysMenu == nullptr || m_wnd == nullptr) return;
  // wxWidgets menu ids stop below 0x7FFF, system commands start at 0xF000: the popup numbers its
  // items and the chosen number is turned back into the item's command.
  constexpr int kFirstId = 1;
  wxMenu menu;
  // Copied because the popup runs an event loop, during which a handler may replace or drop
  // m_sysMenu.
  const std::vector<CMenu::Item> items = m_sysMenu->Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if ((items[i].flags & MF_SEPARATOR) != 0) {
      menu.AppendSeparator();
      continue;
    }
    // Separators use up an index too: in the sequence item, separator, item the last one gets id
    // 3, and 3 - 1 leads back to index 2.
    wxMenuItem* added = menu.Append(kFirstId + static_cast<int>(i), wxString(items[i].text));
    added->Enable((items[i].flags & MF_GRAYED) == 0);
  }
  // Dismissing the popup gives wxID_NONE, which is negative, so nothing is sent.
  const int chosen = m_wnd->GetPopupMenuSelectionFromUser(menu, x, y) - kFirstId;
  if (chosen >= 0 && static_cast<size_t>(chosen) < items.size()) {
    SendMessage(WM_SYSCOMMAND, items[chosen].id);
  }
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may send further messages; restoring the outer one keeps Default() correct after a
  // nested call. The object must survive the handler, since m_current is written afterwards.
  const Message saved = m_current;
  m_current = Message{message, wParam, lParam};
  LRESULT result = 0;
  if (!DispatchToMap(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  m_current = saved;
  return result;
}

LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  auto* top = dynamic_cast<wxTopLevelWindow*>(m_wnd);
  if (message == WM_SYSCOMMAND && top != nullptr) {
    // The low four bits are not part of the command: 0xF063 is treated as 0xF060.
    switch (wParam & 0xFFF0) {
      case SC_CLOSE:
        // Sent as a message, so a WM_CLOSE handler in the map decides what closing means.
        return SendMessage(WM_CLOSE);
      case SC_MINIMIZE:
        if ((top->GetWindowStyle() & wxMINIMIZE_BOX) != 0) top->Iconize(true);
        return 0;
      case SC_MAXIMIZE:
        if ((top->GetWindowStyle() & wxMAXIMIZE_BOX) != 0) top->Maximize(true);
        return 0;
      case SC_RESTORE:
        if (top->IsIconized()) top->Iconize(false);
        if (top->IsMaximized()) top->Maximize(false);
        return 0;
      default:
        return 0;
    }
  }
  return 0;
}

// Passes on its own arguments, not m_current, so a derived class can forward a changed command.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

void CWnd::OnTimer(UINT_PTR nIDEvent) { DefWindowProc(WM_TIMER, nIDEvent, 0); }

HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0)); }

// The lambdas hold this, so the object must live as long as the window can deliver events.
void CWnd::AttachTopLevel(wxWindow* wnd) {
  m_wnd = wnd;
  m_sysMenu = std::make_unique<CMenu>();
  FillDefaultSystemMenu(*m_sysMenu, wnd->GetWindowStyle());

  wnd->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    const unsigned long paintDcsBefore = CPaintDC::MadeSoFar();
    SendMessage(WM_PAINT);
    // Every paint event needs a paint context, even when the handler made none.
    if (CPaintDC::MadeSoFar() == paintDcsBefore) wxPaintDC dc(m_wnd);
  });
  wnd->Bind(wxEVT_TIMER,
            [this](wxTimerEvent& event) { SendMessage(WM_TIMER, static_cast<WPARAM>(event.GetId())); });
  wnd->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    // The mask keeps the high word zero; a negative wxWidgets id such as -2 arrives as 0xFFFE.
    SendMessage(WM_COMMAND, static_cast<WPARAM>(event.GetId()) & 0xFFFF);
  });
  wnd->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    // Whether the window goes away is the message handlers' decision (a dialog ends through
    // EndDialog and its owner destroys it), never wxWidgets' own.
    if (event.CanVeto()) event.Veto();
  });
  wnd->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard has no position and appears at the top-left corner;
    // otherwise screen coordinates are converted.
    at = at == wxDefaultPosition ? wxPoint(0, 0) : m_wnd->ScreenToClient(at);
    PopupSystemMenu(at.x, at.y);
  });
  wnd->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
      SendMessage(WM_COMMAND, IDCANCEL);
    } else if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_ALT) {
      PopupSystemMenu(0, 0);
    } else {
      // Without Skip, other keys would never reach the focused control.
      event.Skip();
    }
  });
}

// Can be called again, as the destructor does. Pointers from GetDlgItem and GetSystemMenu are
// invalid afterwards.
void CWnd::DetachWindow() {
  for (auto& timer : m_timers) timer.second->Stop();
  m_timers.clear();
  m_items.clear();
  m_sysMenu.reset();
  m_wnd = nullptr;
}
