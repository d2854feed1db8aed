/*
 * Finds a message's handler by walking from the object's own map through its bases; an entry
 * without a handler ends each table, and a map without a base ends the walk.
 */
#include "dialog/message_map.h"

const dialog::MessageMap* CCmdTarget::GetThisMessageMap() {
  static const dialog::MessageMapEntry entries[] = {{0, 0, nullptr}};
  static const dialog::MessageMap map = {nullptr, entries};
  return &map;
}

const dialog::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const dialog::MessageMap* map = GetMessageMap(); map != nullptr;
       map = map->base != nullptr ? map->base() : nullptr) {
    for (const dialog::MessageMapEntry* e = map->entries; e->handler != nullptr; ++e) {
      if (e->message != message) continue;
      // Commands share one message number, so the id in wParam's low word must match too.
      if (message == WM_COMMAND && e->id != LOWORD(wParam)) continue;
      *result = e->handler(this, wParam, lParam);
      return true;
    }
  }
  return false;
}
