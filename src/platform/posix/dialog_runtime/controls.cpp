// The window classes of the native dialog runtime: how edit, button, check box, list
// box, drop-down list, scroll bar and static controls answer their messages, and which
// notifications they send to the dialog procedure.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/posix/dialog_runtime/dialog_runtime.h"

namespace platform::dialog_runtime {
namespace {

// Messages enter through ControlMessage, which answers the text messages first and then chooses by
// control kind; list boxes and drop-down lists meet in ListMessage, the latter by way of
// ComboToList. The state is kept in the Window passed in. Handlers change that state before they
// call Notify, which runs the dialog procedure at once, so the procedure sees the new values and
// may send messages back to the same window. Focus takes its own path through MoveFocus, and the
// case-blind comparison serves both sorted insertion and searching.
LRESULT CopyText(const std::string& text, WPARAM capacity, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || capacity == 0) return 0;
  // The capacity counts the terminating zero: "abcdef" with capacity 5 copies 4 bytes, sets out[4]
  // to zero and returns 4.
  size_t length = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
  return static_cast<LRESULT>(length);
}

// A null pointer counts as empty text, so WM_SETTEXT with null clears a text and LB_ADDSTRING with
// null adds an empty item.
std::string TextArgument(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text == nullptr ? std::string() : std::string(text);
}

// Buttons and check boxes report focus changes only when created with BS_NOTIFY. A scroll bar
// falls to the default: it can hold the focus but sends nothing about it.
bool SendsFocusNotifications(const Window& window) {
  switch (window.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      return (window.style & BS_NOTIFY) != 0;
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::DropDownList:
      return true;
    default:
      return false;
  }
}

WORD SetFocusCode(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return EN_SETFOCUS;
    case ControlKind::ListBox: return LBN_SETFOCUS;
    case ControlKind::DropDownList: return CBN_SETFOCUS;
    // MoveFocus asks SendsFocusNotifications first, so the kinds that arrive here are push buttons
    // and check boxes.
    default: return BN_SETFOCUS;
  }
}

WORD KillFocusCode(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return EN_KILLFOCUS;
    case ControlKind::ListBox: return LBN_KILLFOCUS;
    case ControlKind::DropDownList: return CBN_KILLFOCUS;
    default: return BN_KILLFOCUS;
  }
}

// Whatever is not a list box is read as a drop-down list, which holds because ListMessage is
// reached for those two kinds alone.
bool IsSorted(const Window& window) {
  if (window.kind == ControlKind::ListBox) return (window.style & LBS_SORT) != 0;
  return (window.style & CBS_SORT) != 0;
}

// Inserts at index (-1: at the end, or at the sorted place for a sorted list) and keeps
// the selection on the item it was on. Returns the index used.
LRESULT InsertItem(Window& window, LRESULT index, const std::string& text, bool sortedAdd) {
  auto& items = window.items;
  size_t at = items.size();
  // The scan passes equal texts, so a new item lands after its equals: adding "b" to "a", "B", "c"
  // stops at index 2. It stops at the first greater item, so in a list put out of order by
  // LB_INSERTSTRING the place found is just before that item.
  if (sortedAdd) {
    at = 0;
    while (at < items.size() && CompareIgnoringCase(items[at].text, text) <= 0) ++at;
  } else if (index >= 0) {
    // An index equal to the item count is valid and appends; a larger one is refused before
    // anything changes.
    if (static_cast<size_t>(index) > items.size()) return LB_ERR;
    at = static_cast<size_t>(index);
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{text, 0});
  // With item 2 selected, an insertion at 2 or before moves the selection to 3, while one at 3
  // leaves it at 2.
  if (window.selected >= 0 && static_cast<size_t>(window.selected) >= at) ++window.selected;
  return static_cast<LRESULT>(at);
}

LRESULT FindPrefix(const Window& window, WPARAM start, LPARAM lParam, bool exact) {
  std::string wanted = TextArgument(lParam);
  size_t count = window.items.size();
  if (count == 0) return LB_ERR;
  // The search starts after the item 'start' and wraps round; -1 searches from the top.
  LRESULT startIndex = static_cast<LRESULT>(start);
  size_t first = (startIndex < 0 || static_cast<size_t>(startIndex) >= count)
                     ? 0
                     : static_cast<size_t>(startIndex) + 1;
  for (size_t n = 0; n < count; ++n) {
    // With three items and start 1 the order is 2, 0, 1, so the start item itself is tested last.
    // Start 2 makes first 3, which the modulo brings back to 0.
    size_t i = (first + n) % count;
    const std::string& text = window.items[i].text;
    // Equal lengths turn the prefix test into a whole-text test that still ignores case. Without
    // exact, an empty wanted text matches the first item tested.
    bool match = exact ? (text.size() == wanted.size() && StartsWithIgnoringCase(text, wanted))
                       : StartsWithIgnoringCase(text, wanted);
    if (match) return static_cast<LRESULT>(i);
  }
  return LB_ERR;
}

// An index of -1 arrives as a huge unsigned value and is rejected; an empty list has no valid
// index.
bool ValidIndex(const Window& window, WPARAM index) {
  return static_cast<LRESULT>(index) >= 0 && index < window.items.size();
}

// The list messages shared by list boxes and drop-down lists, named by list-box number.
LRESULT ListMessage(Window& window, UINT listMessage, WPARAM wParam, LPARAM lParam) {
  // No case here calls Notify, so items and selections changed by message are not reported to the
  // dialog procedure.
  switch (listMessage) {
    case LB_ADDSTRING:
      return InsertItem(window, -1, TextArgument(lParam), IsSorted(window));
    case LB_INSERTSTRING:
      // An explicit position overrides the sort style, hence the false.
      return InsertItem(window, static_cast<LRESULT>(wParam), TextArgument(lParam), false);
    case LB_DELETESTRING: {
      if (!ValidIndex(window, wParam)) return LB_ERR;
      int index = static_cast<int>(wParam);
      window.items.erase(window.items.begin() + index);
      // The selection follows its item: with 3 selected, deleting 1 leaves 2 selected, and
      // deleting 3 leaves nothing selected.
      if (window.selected == index) window.selected = -1;
      else if (window.selected > index) --window.selected;
      return static_cast<LRESULT>(window.items.size());
    }
    case LB_RESETCONTENT:
      window.items.clear();
      window.selected = -1;
      return TRUE;
    case LB_SETCURSEL:
      // Passing -1 is the way to clear the selection, and it too returns LB_ERR, so that result
      // does not by itself mean a mistake.
      if (!ValidIndex(window, wParam)) {
        window.selected = -1;
        return LB_ERR;
      }
      window.selected = static_cast<int>(wParam);
      return window.selected;
    case LB_GETCURSEL:
      return window.selected < 0 ? LB_ERR : window.selected;
    case LB_GETTEXT: {
      if (!ValidIndex(window, wParam)) return LB_ERR;
      const std::string& text = window.items[wParam].text;
      char* out = reinterpret_cast<char*>(lParam);
      // No capacity comes with this message: the buffer must hold the text plus its terminating
      // zero, one byte more than LB_GETTEXTLEN reports. With a null buffer the length is still
      // returned.
      if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      if (!ValidIndex(window, wParam)) return LB_ERR;
      return static_cast<LRESULT>(window.items[wParam].text.size());
    case LB_GETCOUNT:
      return static_cast<LRESULT>(window.items.size());
    case LB_FINDSTRING:
      return FindPrefix(window, wParam, lParam, false);
    case LB_FINDSTRINGEXACT:
      return FindPrefix(window, wParam, lParam, true);
    case LB_SELECTSTRING: {
      LRESULT found = FindPrefix(window, wParam, lParam, false);
      // A search without a match leaves the old selection in place.
      if (found != LB_ERR) window.selected = static_cast<int>(found);
      return found;
    }
    case LB_GETITEMDATA:
      if (!ValidIndex(window, wParam)) return LB_ERR;
      return static_cast<LRESULT>(window.items[wParam].data);
    case LB_SETITEMDATA:
      if (!ValidIndex(window, wParam)) return LB_ERR;
      window.items[wParam].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    default:
      return 0;
  }
}

// The combo-box messages of a drop-down list, mapped onto their list-box twins.
UINT ComboToList(UINT message) {
  switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    // Zero marks a message without a list-box twin; ControlMessage then answers 0 without entering
    // ListMessage.
    default: return 0;
  }
}

LRESULT ScrollBarMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  // std::clamp needs its low bound not above its high one, so the ends are ordered first and a
  // range given as 100 to 0 works like 0 to 100.
  auto clampPosition = [&window] {
    window.scrollPos = std::clamp(window.scrollPos, std::min(window.scrollMin, window.scrollMax),
                                  std::max(window.scrollMin, window.scrollMax));
  };
  switch (message) {
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int previous = window.scrollPos;
      window.scrollMin = static_cast<int>(static_cast<LRESULT>(wParam));
      window.scrollMax = static_cast<int>(lParam);
      // A narrower range can move the position: at 50, a new range of 0 to 10 leaves it at 10, and
      // the call returns the earlier 50.
      clampPosition();
      return previous;
    }
    case SBM_SETPOS: {
      int previous = window.scrollPos;
      window.scrollPos = static_cast<int>(static_cast<LRESULT>(wParam));
      clampPosition();
      return previous;
    }
    case SBM_GETPOS:
      return window.scrollPos;
    case SBM_GETRANGE:
      // Either pointer may be null when the caller wants just one end of the range.
      if (int* low = reinterpret_cast<int*>(wParam)) *low = window.scrollMin;
      if (int* high = reinterpret_cast<int*>(lParam)) *high = window.scrollMax;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int CompareIgnoringCase(const std::string& a, const std::string& b) {
  size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    // The cast matters because std::tolower is undefined for negative values, which bytes above
    // 0x7F would be where char is signed.
    int left = std::tolower(static_cast<unsigned char>(a[i]));
    int right = std::tolower(static_cast<unsigned char>(b[i]));
    if (left != right) return left < right ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter sorts first: "ab" comes before "abc".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

void Notify(Window& control, WORD code) {
  // The control must belong to a dialog. The procedure runs to its end before this returns, so
  // callers must expect the control's state or the focus to have changed.
  Dialog& dialog = *control.dialog;
  CallDialogProcedure(dialog, WM_COMMAND, MAKEWPARAM(control.id, code),
                      reinterpret_cast<LPARAM>(HandleOf(&control)));
}

bool CanTakeFocus(const Window& window) {
  // The WS_TABSTOP style plays no part here; FirstTabStop tests it separately.
  if (window.isDialog || !window.enabled) return false;
  switch (window.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::DropDownList:
    case ControlKind::HorzScrollBar:
      return true;
    default:
      return false;
  }
}

Window* MoveFocus(Dialog& dialog, Window* target) {
  Window* previous = dialog.focus;
  if (previous == target) return previous;
  // The focus is switched before any notification, so a procedure that asks for it while handling
  // the kill-focus code already gets the new window.
  dialog.focus = target;
  if (previous != nullptr && SendsFocusNotifications(*previous)) {
    Notify(*previous, KillFocusCode(previous->kind));
  }
  // The kill-focus handler may itself have moved the focus elsewhere. The nested call has then
  // notified the window it chose, and target must not be told that it has the focus.
  if (target != nullptr && dialog.focus == target && SendsFocusNotifications(*target)) {
    Notify(*target, SetFocusCode(target->kind));
  }
  return previous;
}

LRESULT ControlMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      // A drop-down list shows the text of its selected item, so there is no text of its own to
      // set.
      if (window.kind == ControlKind::DropDownList && !window.isDialog) return CB_ERR;
      window.text = TextArgument(lParam);
      // An edit reports every change of its text, also one made by the program.
      if (window.kind == ControlKind::Edit && !window.isDialog) Notify(window, EN_CHANGE);
      return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::string text = window.text;
      if (window.kind == ControlKind::DropDownList && !window.isDialog) {
        // ListMessage keeps selected at -1 or within items, which this indexing relies on.
        text = window.selected >= 0 ? window.items[window.selected].text : std::string();
      }
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      return CopyText(text, wParam, lParam);
    }
    default:
      break;
  }
  // A dialog window shares just the text messages above with controls; its kind is the default one
  // and must not choose a branch below.
  if (window.isDialog) return 0;
  switch (window.kind) {
    case ControlKind::Edit:
      if (message == EM_LIMITTEXT) {
        // A limit of 0 stores 0x7FFFFFFE and does not forbid text. The limit is merely kept here:
        // WM_SETTEXT stores a text of any length.
        window.textLimit = wParam == 0 ? 0x7FFFFFFE : static_cast<uint32_t>(wParam);
        return 0;
      }
      if (message == EM_GETLIMITTEXT) return window.textLimit;
      return 0;
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
      if (message == BM_GETCHECK) return window.checked ? BST_CHECKED : BST_UNCHECKED;
      if (message == BM_SETCHECK) {
        // Setting the check by message sends no BN_CLICKED, unlike BM_CLICK, so a procedure may
        // call it while handling a click without being called again.
        window.checked = wParam == BST_CHECKED;
        return 0;
      }
      if (message == BM_CLICK) {
        if (!window.enabled) return 0;
        // The check box flips before the notification, so the procedure reads the new state.
        if (window.kind == ControlKind::CheckBox) window.checked = !window.checked;
        Notify(window, BN_CLICKED);
      }
      return 0;
    case ControlKind::ListBox:
      if (message == LB_SETTABSTOPS) {
        const int* stops = reinterpret_cast<const int*>(lParam);
        // A null array empties the tab stops whatever count comes with it, and no offset is added
        // to the null pointer.
        window.tabStops.assign(stops, stops == nullptr ? stops : stops + wParam);
        return TRUE;
      }
      return ListMessage(window, message, wParam, lParam);
    case ControlKind::DropDownList: {
      UINT listMessage = ComboToList(message);
      return listMessage == 0 ? 0 : ListMessage(window, listMessage, wParam, lParam);
    }
    case ControlKind::HorzScrollBar:
      return ScrollBarMessage(window, message, wParam, lParam);
    default:
      return 0;
  }
}

}  // namespace platform::dialog_runtime
