// Message maps: each class that handles window messages lists them in a static table, and a message is
// dispatched to the first entry found walking from the most derived class's table to its bases'. A
// message no table handles goes to the window's default handling (CWnd::DefWindowProc).
//
//   class CMyDlg : public CDialogEx { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialogEx)
//     ON_WM_TIMER()
//   END_MESSAGE_MAP()
#pragma once

#include "dialog/win_types.h"

class CCmdTarget;

namespace dialog {

using MessageHandler = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
  UINT message;
  UINT id;  // WM_COMMAND entries: the command id; 0 otherwise
  MessageHandler handler;
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageMapEntry* entries;  // ends with an entry whose handler is null
};

}  // namespace dialog

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;

  // Runs the handler the message maps give for the message; false when none does.
  bool DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  static const dialog::MessageMap* GetThisMessageMap();
  virtual const dialog::MessageMap* GetMessageMap() const;
};

// The macros open and close braces across each other, which the formatter cannot follow.
// clang-format off
#define DECLARE_MESSAGE_MAP()                                     \
 protected:                                                       \
  static const ::dialog::MessageMap* GetThisMessageMap();         \
  const ::dialog::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const ::dialog::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::dialog::MessageMap* theClass::GetThisMessageMap() {                          \
    using ThisClass [[maybe_unused]] = theClass;                                       \
    using TheBaseClass = baseClass;                                                    \
    static const ::dialog::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                               \
    {0, 0, nullptr}};                                                                   \
    static const ::dialog::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                                        \
  }

#define ON_COMMAND(id, memberFxn)                                                     \
  {WM_COMMAND, static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     (static_cast<ThisClass*>(t)->*(memberFxn))();                                    \
     return 0;                                                                        \
   }},

#define ON_WM_SYSCOMMAND()                                                      \
  {WM_SYSCOMMAND, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {        \
     static_cast<ThisClass*>(t)->OnSysCommand(static_cast<UINT>(w), l);         \
     return 0;                                                                  \
   }},

#define ON_WM_PAINT()                                                      \
  {WM_PAINT, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {            \
     static_cast<ThisClass*>(t)->OnPaint();                                \
     return 0;                                                             \
   }},

#define ON_WM_QUERYDRAGICON()                                                      \
  {WM_QUERYDRAGICON, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {            \
     return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnQueryDragIcon()); \
   }},

#define ON_WM_TIMER()                                                      \
  {WM_TIMER, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {          \
     static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT_PTR>(w));        \
     return 0;                                                             \
   }},
// clang-format on
