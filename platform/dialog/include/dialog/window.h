// Windows, their system menu, timers and device contexts, over wxWidgets windows.
//
// Every window event the layer turns into a message goes through CWnd::SendMessage: the class's
// message map first, then DefWindowProc. The layer sends WM_PAINT (wxEVT_PAINT), WM_TIMER (wxTimer),
// WM_COMMAND (button clicks, Esc as IDCANCEL) and WM_SYSCOMMAND (the system menu, the close box).
//
// The system menu: X11 window managers own the real window menu, so a window gets a stand-in, a popup
// menu shown on a right-click anywhere in the window and on Alt+Space. Its commands arrive as
// WM_SYSCOMMAND with the Windows command ids.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/gdi.h"
#include "dialog/message_map.h"
#include "dialog/win_types.h"

class wxWindow;
class wxTimer;

class CMenu {
 public:
  struct Item {
    UINT flags;
    UINT_PTR id;
    std::wstring text;
  };

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  const std::vector<Item>& Items() const { return m_items; }

 private:
  std::vector<Item> m_items;
};

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The child control with this id, or null. The object belongs to this window.
  CWnd* GetDlgItem(int id);

  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  void GetClientRect(LPRECT rect) const;
  BOOL IsIconic() const;
  // Sets the window's icon (big or small; here both are one icon set) and returns the previous one.
  HICON SetIcon(HICON icon, BOOL bigIcon);
  // Starts or restarts timer `id`; WM_TIMER arrives with that id every `elapse` ms. No callback.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void (*callback)());
  BOOL KillTimer(UINT_PTR id);
  // The window's system menu (bRevert FALSE), or null when the window has none.
  CMenu* GetSystemMenu(BOOL bRevert);
  // Shows the system menu at a point in client coordinates.
  void PopupSystemMenu(int x, int y);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  wxWindow* GetWxWindow() const { return m_wnd; }

  // Called with every device context a window releases, before it is copied to the screen. For tests
  // that look at what a window drew; null to stop.
  static void SetReleaseDCObserver(std::function<void(CWnd& wnd, const CDC& dc)> observer);

 protected:
  // The default handling of the message being dispatched.
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  void OnTimer(UINT_PTR nIDEvent);
  HCURSOR OnQueryDragIcon();

  // Wraps a wxWidgets top-level window: events become messages, the system menu is set up.
  void AttachTopLevel(wxWindow* wnd);
  // Stops the timers and forgets the window (which the caller then destroys).
  void DetachWindow();

 private:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  wxWindow* m_wnd = nullptr;
  Message m_current{0, 0, 0};
  HICON m_icon = nullptr;
  std::unique_ptr<CMenu> m_sysMenu;
  std::map<int, std::unique_ptr<CWnd>> m_items;
  std::map<UINT_PTR, std::unique_ptr<wxTimer>> m_timers;
};
