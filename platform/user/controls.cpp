// The standard controls: list boxes, comboboxes, buttons, edit fields,
// static texts and scrollbars. The program's messages change their state
// and send no notification; notifications come from the user's input
// (presenter.cpp).
#include "platform/user/window_state.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <strings.h>

namespace platform::detail {

namespace {

using platform::user::ListItem;

// Which observers to tell after a change.
enum : unsigned {
    // Single bits, so that one message can report several changes.
    kItems = 1,
    kSelection = 2,
    kTop = 4,
    kTabs = 8,
    kText = 16,
    kDropDown = 32,
    kCheck = 64,
};

// Runs f(window, changes) under the exclusive lock, then tells the observers.
template <typename F> LRESULT Modify(HWND hwnd, LRESULT fallback, F f) {
    // Filled by f under the lock and sent after its release, so an observer that reads the window
    // again does not wait on a lock this thread still holds. An unknown window returns the
    // fallback and tells nobody.
    unsigned changes = 0;
    LRESULT result;
    {
        std::unique_lock lock(State().lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return fallback;
        result = f(*w, changes);
    }
    // The order is fixed whatever order f set the bits in: observers hear of new items before the
    // selection and first row that refer to them.
    if (changes & kItems) Notify(Change::Items, hwnd);
    if (changes & kSelection) Notify(Change::Selection, hwnd);
    if (changes & kTop) Notify(Change::TopIndex, hwnd);
    if (changes & kTabs) Notify(Change::TabStops, hwnd);
    if (changes & kText) Notify(Change::Text, hwnd);
    if (changes & kDropDown) Notify(Change::DropDown, hwnd);
    if (changes & kCheck) Notify(Change::Check, hwnd);
    return result;
}

// The step through a signed type brings a -1 passed in a WPARAM back as -1, which several messages
// take as "none", "all" or "the end".
int Index(WPARAM w) {
    return static_cast<int>(static_cast<std::intptr_t>(w));
}
// Null reads as an empty text, so the string functions below always get a valid pointer.
const char* TextOf(LPARAM l) {
    const char* t = reinterpret_cast<const char*>(l);
    return t ? t : "";
}
int Count(const Window& w) {
    return static_cast<int>(w.items.size());
}
bool Valid(const Window& w, int i) {
    return i >= 0 && i < Count(w);
}

// Where LB_ADDSTRING / CB_ADDSTRING put a text: the end, or its sorted place.
int AddPosition(const Window& w, const char* text, bool sorted) {
    // The scan stops at the first greater text and so relies on the items being in order already.
    // Equal texts keep their order of arrival: "b" added to "a", "B", "c" goes to 2.
    if (!sorted) return Count(w);
    int i = 0;
    while (i < Count(w) && strcasecmp(w.items[static_cast<std::size_t>(i)].text.c_str(), text) <= 0)
        ++i;
    return i;
}

// Inserts at `index` (-1: the end); returns the index or LB_ERR.
LRESULT InsertItem(Window& w, int index, const char* text, unsigned& changes) {
    if (index < -1 || index > Count(w)) return LB_ERR;
    if (index == -1) index = Count(w);
    w.items.insert(w.items.begin() + index, ListItem{text, false, 0});
    // Keeps the selection on the same item: with 2 selected, an insert at 1 moves it to 3. No
    // selection (-1) is below any index and stays.
    if (w.current >= index) {
        ++w.current;
        changes |= kSelection;
    }
    // The count already includes the new item, so the first item of an empty list leaves the caret
    // at 0 and not past the end.
    if (w.caret >= index && Count(w) > 1) ++w.caret;
    changes |= kItems;
    return index;
}

// Returns the number of items left, or LB_ERR for a bad index. Deleting the selected item leaves
// nothing selected; deleting one before it moves the index down so that it names the same item.
LRESULT DeleteItem(Window& w, int index, unsigned& changes) {
    if (!Valid(w, index)) return LB_ERR;
    w.items.erase(w.items.begin() + index);
    if (w.current == index) {
        w.current = -1;
        changes |= kSelection;
    } else if (w.current > index) {
        --w.current;
        changes |= kSelection;
    }
    // The second test covers the last row: with three items and the caret on 2, deleting item 2
    // moves it to 1. An emptied list has its caret at 0.
    if (w.caret > index || w.caret >= Count(w)) w.caret = std::max(0, w.caret - 1);
    int top = w.topIndex;
    // With fewer rows the first one shown may lie too far down; -1 asks for the clamp alone,
    // without bringing a row into view.
    KeepTopIndexLocked(w, -1);
    if (top != w.topIndex) changes |= kTop;
    changes |= kItems;
    return Count(w);
}

// Items and selection are reported even if the list was empty already, the first row only if it
// moved. The caller clears a combobox's edit text itself.
void ResetItems(Window& w, unsigned& changes) {
    w.items.clear();
    w.current = -1;
    w.caret = 0;
    if (w.topIndex != 0) changes |= kTop;
    w.topIndex = 0;
    changes |= kItems | kSelection;
}

// Finds from the item after `start` (-1: from the first), wrapping round:
// a prefix, or the whole text, ignoring case.
LRESULT FindItem(const Window& w, int start, const char* text, bool exact) {
    int n = Count(w);
    if (n == 0) return LB_ERR;
    std::size_t len = std::strlen(text);
    // With start 1 of 4 items the order is 2, 3, 0, 1, so the start item is tried last and can
    // still match. A start outside the list begins at 0, and the remainder in the loop wraps a
    // start on the last item. An empty prefix matches the first item tried.
    int first = start < -1 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        const std::string& t = w.items[static_cast<std::size_t>(i)].text;
        bool match = exact ? strcasecmp(t.c_str(), text) == 0
                           : t.size() >= len && strncasecmp(t.c_str(), text, len) == 0;
        if (match) return i;
    }
    return LB_ERR;
}

// The single selection mirrored into the items' selected marks.
void SyncSingleSelection(Window& w) {
    // A current of -1 equals no index and so clears every mark. Call it after any change to
    // current or to the items of a single-selection control.
    for (std::size_t i = 0; i < w.items.size(); ++i)
        w.items[i].selected = static_cast<int>(i) == w.current;
}

// Returns the length without the NUL, and a null buffer asks for that length alone. No buffer size
// is passed, so the caller must provide the length plus one.
LRESULT CopyItemText(const Window& w, int index, LPARAM buffer) {
    if (!Valid(w, index)) return LB_ERR;
    const std::string& t = w.items[static_cast<std::size_t>(index)].text;
    if (char* out = reinterpret_cast<char*>(buffer)) {
        std::memcpy(out, t.data(), t.size());
        out[t.size()] = '\0';
    }
    return static_cast<LRESULT>(t.size());
}

// At least 1 in either case, because the row counts divide by it.
int RowHeightLocked(const Window& w) {
    return w.itemHeight > 0 ? w.itemHeight : std::max(1, State().baseUnitY);
}

} // namespace

int RowsHeightLocked(const Window& w) {
    // A bordered list as high as a whole number of rows shows them all
    // whole: its one-pixel border lies around them.
    const int outer = static_cast<int>(w.rect.bottom - w.rect.top);
    // An outer height of 48 with rows of 16 counts as 48 and so holds three rows; any lower height
    // would hold two and make the list scroll.
    if (w.cls->kind == Kind::ListBox && (w.style & WS_BORDER) && outer > 0 &&
        outer % RowHeightLocked(w) == 0)
        return outer;
    return static_cast<int>(ClientRectLocked(w).bottom);
}

// Whole rows only: 40 pixels with rows of 16 give 2. A control lower than one row still counts
// one, so scrolling can reach each item.
int VisibleRowsLocked(const Window& w) {
    return std::max(1, RowsHeightLocked(w) / RowHeightLocked(w));
}

// Moves the first row no further than needed to show `row`, then clamps it so that the last page
// is full; a negative row only clamps. With 10 items, 4 visible rows and top 0, row 6 gives 6 - 4
// + 1 = 3, and the top never passes 6. The caller holds the exclusive lock and reports kTop itself
// if the value changed.
void KeepTopIndexLocked(Window& w, int row) {
    int rows = VisibleRowsLocked(w);
    if (row >= 0) {
        if (row < w.topIndex)
            w.topIndex = row;
        else if (row >= w.topIndex + rows)
            w.topIndex = row - rows + 1;
    }
    w.topIndex = std::clamp(w.topIndex, 0, std::max(0, Count(w) - rows));
}

// Copies the parent and id under the lock and sends after releasing it, since the parent's
// procedure may send messages back to this control. Callers must not hold the lock either. The low
// word of lParam carries the low 16 bits of the control's handle, the high word the code. A window
// that is not a child sends nothing.
void NotifyParent(HWND control, UINT code) {
    HWND parent = nullptr;
    int id = 0;
    {
        std::shared_lock lock(State().lock);
        Window* w = FindWindowLocked(control);
        if (!w || !w->isChild()) return;
        parent = w->parent;
        id = w->id;
    }
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)),
                MAKELPARAM(static_cast<WORD>(HandleValue(control)), static_cast<WORD>(code)));
}

namespace {

// The shared helpers return LB_ERR for both kinds of control, and the combobox code compares their
// results with CB_ERR.
static_assert(LB_ERR == CB_ERR, "list boxes and comboboxes share the item messages");

// The item messages list boxes and comboboxes share.
enum class ItemOp {
    Add,
    Insert,
    Delete,
    Count,
    Text,
    TextLength,
    Find,
    FindExact,
    SetData,
    GetData
};
struct ItemMessageName {
    UINT msg;
    ItemOp op;
};
constexpr ItemMessageName kListBoxItems[] = {
    {LB_ADDSTRING, ItemOp::Add},       {LB_INSERTSTRING, ItemOp::Insert},
    {LB_DELETESTRING, ItemOp::Delete}, {LB_GETCOUNT, ItemOp::Count},
    {LB_GETTEXT, ItemOp::Text},        {LB_GETTEXTLEN, ItemOp::TextLength},
    {LB_FINDSTRING, ItemOp::Find},     {LB_FINDSTRINGEXACT, ItemOp::FindExact},
    {LB_SETITEMDATA, ItemOp::SetData}, {LB_GETITEMDATA, ItemOp::GetData},
};
constexpr ItemMessageName kComboBoxItems[] = {
    {CB_ADDSTRING, ItemOp::Add},       {CB_INSERTSTRING, ItemOp::Insert},
    {CB_DELETESTRING, ItemOp::Delete}, {CB_GETCOUNT, ItemOp::Count},
    {CB_GETLBTEXT, ItemOp::Text},      {CB_GETLBTEXTLEN, ItemOp::TextLength},
    {CB_FINDSTRING, ItemOp::Find},     {CB_FINDSTRINGEXACT, ItemOp::FindExact},
    {CB_SETITEMDATA, ItemOp::SetData}, {CB_GETITEMDATA, ItemOp::GetData},
};

// The pointer leads into a table that lives as long as the program; null means the message is not
// an item message.
template <std::size_t N> const ItemOp* FindItemOp(const ItemMessageName (&table)[N], UINT msg) {
    for (const ItemMessageName& m : table)
        if (m.msg == msg) return &m.op;
    return nullptr;
}

// Whether the items' selected marks follow the single selection.
bool SingleSelection(const Window& w) {
    // A combobox counts as single without a look at its style, as the multiple selection bit is
    // only meant for list boxes.
    return w.cls->kind != Kind::ListBox || !w.multipleSelection();
}

// An item message; `sortStyle` is the style bit that sorts added items.
LRESULT ItemMessage(HWND hwnd, ItemOp op, DWORD sortStyle, WPARAM wParam, LPARAM lParam) {
    switch (op) {
    case ItemOp::Add:
    case ItemOp::Insert:
        // Adding ignores wParam and follows the sort style. Inserting takes the index as given,
        // even in a sorted control, and so can break the order that later adds rely on.
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) {
            const char* text = TextOf(lParam);
            int at = op == ItemOp::Add ? AddPosition(w, text, (w.style & sortStyle) != 0)
                                       : Index(wParam);
            LRESULT r = InsertItem(w, at, text, ch);
            // The insert may have shifted current, so the marks are rebuilt from it. With multiple
            // selection the marks belong to the items and move with them.
            if (SingleSelection(w)) SyncSingleSelection(w);
            return r;
        });
    case ItemOp::Delete:
        // In a combobox, deleting the selected item clears the selection but leaves the edit text
        // as it was.
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) {
            LRESULT r = DeleteItem(w, Index(wParam), ch);
            if (SingleSelection(w)) SyncSingleSelection(w);
            return r;
        });
    case ItemOp::Count:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) { return LRESULT{Count(w)}; });
    case ItemOp::Text:
        return ReadWindow(hwnd, LB_ERR,
                          [&](Window& w) { return CopyItemText(w, Index(wParam), lParam); });
    case ItemOp::TextLength:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) {
            int i = Index(wParam);
            return Valid(w, i)
                       ? static_cast<LRESULT>(w.items[static_cast<std::size_t>(i)].text.size())
                       : LB_ERR;
        });
    case ItemOp::Find:
    case ItemOp::FindExact:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) {
            return FindItem(w, Index(wParam), TextOf(lParam), op == ItemOp::FindExact);
        });
    case ItemOp::SetData:
        // Sets no change bit: observers are not told about an item's data.
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned&) -> LRESULT {
            int i = Index(wParam);
            if (!Valid(w, i)) return LB_ERR;
            w.items[static_cast<std::size_t>(i)].data = lParam;
            return 0;
        });
    case ItemOp::GetData:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) -> LRESULT {
            int i = Index(wParam);
            // Data equal to LB_ERR looks the same as a bad index, so a caller that stores such
            // values must check the index first.
            return Valid(w, i) ? w.items[static_cast<std::size_t>(i)].data : LB_ERR;
        });
    }
    return LB_ERR;
}

// A list box's single selection (and the caret that follows it).
std::optional<LRESULT> ListBoxSingleSelection(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // An empty result means the message belongs to another group and ListBoxProc goes on asking;
    // LB_ERR is a finished answer.
    switch (msg) {
    case LB_SETCURSEL:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            if (w.multipleSelection()) return LB_ERR;
            int i = Index(wParam);
            if (i != -1 && !Valid(w, i)) return LB_ERR;
            if (w.current != i) ch |= kSelection;
            w.current = i;
            if (i >= 0) w.caret = i;
            SyncSingleSelection(w);
            int top = w.topIndex;
            // Brings the new selection into view; for -1 it only clamps.
            KeepTopIndexLocked(w, i);
            if (top != w.topIndex) ch |= kTop;
            // Clearing with -1 succeeds and still returns LB_ERR, so the result alone does not
            // tell it from a refused index. The caret keeps its place.
            return i == -1 ? LB_ERR : i;
        });
    case LB_GETCURSEL:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) -> LRESULT {
            // With multiple selection the caret's row stands in for the current one, whether it is
            // marked or not; only an empty list gives LB_ERR.
            if (w.multipleSelection()) return Count(w) ? w.caret : LB_ERR;
            return w.current >= 0 ? w.current : LB_ERR;
        });
    case LB_SELECTSTRING:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            LRESULT i = FindItem(w, Index(wParam), TextOf(lParam), false);
            // A list with multiple selection gets the index found, but nothing is selected or
            // scrolled.
            if (i == LB_ERR || w.multipleSelection()) return i;
            w.current = static_cast<int>(i);
            w.caret = w.current;
            SyncSingleSelection(w);
            int top = w.topIndex;
            KeepTopIndexLocked(w, w.current);
            ch |= kSelection | (top != w.topIndex ? kTop : 0u);
            return i;
        });
    case LB_SETCARETINDEX:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            int i = Index(wParam);
            if (!Valid(w, i)) return LB_ERR;
            w.caret = i;
            // The caret has no change bit of its own and is reported as a selection change. The
            // list is not scrolled to it.
            ch |= kSelection;
            return 0;
        });
    case LB_GETCARETINDEX:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) { return LRESULT{w.caret}; });
    default:
        return std::nullopt;
    }
}

// The selected marks of a list box with multiple selection.
std::optional<LRESULT> ListBoxMarks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case LB_SETSEL:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            if (!w.multipleSelection()) return LB_ERR;
            // Here the row comes in lParam and the state in wParam. Row -1 marks or unmarks all
            // rows and leaves the caret alone.
            int i = static_cast<int>(lParam);
            if (i != -1 && !Valid(w, i)) return LB_ERR;
            for (int k = 0; k < Count(w); ++k)
                if (i == -1 || k == i) w.items[static_cast<std::size_t>(k)].selected = wParam != 0;
            if (i >= 0) w.caret = i;
            ch |= kSelection;
            return 0;
        });
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            if (!w.multipleSelection()) return LB_ERR;
            // The plain message packs the rows into lParam, first in the low word, and takes the
            // state from wParam: 0x00050002 means rows 2 to 5. The EX message passes a row in each
            // parameter and can only select.
            bool select = msg == LB_SELITEMRANGE ? wParam != 0 : true;
            int first = msg == LB_SELITEMRANGE ? LOWORD(static_cast<std::uintptr_t>(lParam))
                                               : Index(wParam);
            int last = msg == LB_SELITEMRANGE ? HIWORD(static_cast<std::uintptr_t>(lParam))
                                              : static_cast<int>(lParam);
            // Either order is accepted, and the loop clips the range to the list, so rows past the
            // end are ignored and no error is returned.
            if (first > last) std::swap(first, last);
            for (int k = std::max(0, first); k <= last && k < Count(w); ++k)
                w.items[static_cast<std::size_t>(k)].selected = select;
            ch |= kSelection;
            return 0;
        });
    case LB_GETSEL:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) -> LRESULT {
            int i = Index(wParam);
            // Also right for single selection, where the marks mirror current.
            return Valid(w, i) ? (w.items[static_cast<std::size_t>(i)].selected ? 1 : 0) : LB_ERR;
        });
    case LB_GETSELCOUNT:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) -> LRESULT {
            if (!w.multipleSelection()) return LB_ERR;
            return std::count_if(w.items.begin(), w.items.end(),
                                 [](const ListItem& i) { return i.selected; });
        });
    case LB_GETSELITEMS:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) -> LRESULT {
            if (!w.multipleSelection()) return LB_ERR;
            int* out = reinterpret_cast<int*>(lParam);
            // wParam is the number of ints the caller's array holds. Rows are written in ascending
            // order until it is full, and the result is the number written, which may be lower
            // than the number selected.
            int max = Index(wParam), n = 0;
            if (!out || max < 0) return LB_ERR;
            for (int k = 0; k < Count(w) && n < max; ++k)
                if (w.items[static_cast<std::size_t>(k)].selected) out[n++] = k;
            return n;
        });
    default:
        return std::nullopt;
    }
}

// A list box's rows: the first row shown, row height and places, tab stops.
std::optional<LRESULT> ListBoxRows(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case LB_SETTOPINDEX:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            int i = Index(wParam);
            // An empty list accepts any row that is not negative, and the clamp below turns it
            // into 0. In a list of 10 with 4 visible rows, asking for 8 succeeds and gives 6.
            if (i < 0 || (i >= Count(w) && Count(w) > 0)) return LB_ERR;
            int top = w.topIndex;
            w.topIndex = i;
            KeepTopIndexLocked(w, -1);
            if (top != w.topIndex) ch |= kTop;
            return 0;
        });
    case LB_GETTOPINDEX:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) { return LRESULT{w.topIndex}; });
    case LB_SETTABSTOPS:
        return Modify(hwnd, FALSE, [&](Window& w, unsigned& ch) -> LRESULT {
            int n = Index(wParam);
            const int* stops = reinterpret_cast<const int*>(lParam);
            // A count of 0 clears the stops and needs no array. The values are copied, so the
            // caller's array may go away after the call.
            if (n < 0 || (n > 0 && !stops)) return FALSE;
            w.tabStops.assign(stops, stops + n);
            ch |= kTabs;
            return TRUE;
        });
    case LB_SETITEMHEIGHT:
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            int h = LOWORD(static_cast<std::uintptr_t>(lParam));
            // The height comes in the low word of lParam and must be 1 to 255; otherwise the old
            // one stays.
            if (h <= 0 || h > 255) return LB_ERR;
            w.itemHeight = h;
            int top = w.topIndex;
            KeepTopIndexLocked(w, -1);
            // A new row height has no bit of its own, so it is reported as an item change. The top
            // was clamped again first, because the number of visible rows depends on the height.
            ch |= kItems | (top != w.topIndex ? kTop : 0u);
            return 0;
        });
    case LB_GETITEMHEIGHT:
        return ReadWindow(hwnd, LB_ERR, [](Window& w) { return LRESULT{RowHeightLocked(w)}; });
    case LB_GETITEMRECT:
        return ReadWindow(hwnd, LB_ERR, [&](Window& w) -> LRESULT {
            int i = Index(wParam);
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (!Valid(w, i) || !r) return LB_ERR;
            // Places are relative to the first row shown: with top 2 and rows of 16, row 4 spans
            // 32 to 48. Rows above the top get negative values, and rows below the client area are
            // not clipped.
            int h = RowHeightLocked(w);
            RECT client = ClientRectLocked(w);
            *r = RECT{0, (i - w.topIndex) * h, client.right, (i - w.topIndex + 1) * h};
            return 0;
        });
    // Accepted without effect, so these messages do not reach DefWindowProc.
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
        return 0;
    default:
        return std::nullopt;
    }
}

// A combobox's selection and the edit text that follows it.
std::optional<LRESULT> ComboBoxSelection(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case CB_RESETCONTENT:
        return Modify(hwnd, CB_ERR, [&](Window& w, unsigned& ch) {
            ResetItems(w, ch);
            // Tested before the text is cleared, so observers hear of a text change only if there
            // was a text.
            if (!w.text.empty()) ch |= kText;
            w.text.clear();
            return LRESULT{CB_OKAY};
        });
    case CB_SETCURSEL:
        return Modify(hwnd, CB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            int i = Index(wParam);
            if (i != -1 && !Valid(w, i)) return CB_ERR;
            if (w.current != i) ch |= kSelection;
            w.current = i;
            SyncSingleSelection(w);
            std::string text = i >= 0 ? w.items[static_cast<std::size_t>(i)].text : std::string();
            // Compared apart from the index: choosing the same item again after the edit text
            // changed restores the item's text and reports the text alone. Index -1 empties the
            // text and returns CB_ERR.
            if (text != w.text) ch |= kText;
            w.text = text;
            return i == -1 ? CB_ERR : i;
        });
    case CB_GETCURSEL:
        return ReadWindow(hwnd, CB_ERR,
                          [](Window& w) { return w.current >= 0 ? LRESULT{w.current} : CB_ERR; });
    case CB_SELECTSTRING:
        return Modify(hwnd, CB_ERR, [&](Window& w, unsigned& ch) -> LRESULT {
            LRESULT i = FindItem(w, Index(wParam), TextOf(lParam), false);
            // Without a match both the selection and the edit text stay as they were.
            if (i == CB_ERR) return i;
            w.current = static_cast<int>(i);
            SyncSingleSelection(w);
            w.text = w.items[static_cast<std::size_t>(i)].text;
            ch |= kSelection | kText;
            return i;
        });
    default:
        return std::nullopt;
    }
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The item table is asked first, then each group in turn. No message is in two of them, so the
    // order does not affect the result; what none of them takes goes to DefWindowProc.
    if (const ItemOp* op = FindItemOp(kListBoxItems, msg))
        return ItemMessage(hwnd, *op, LBS_SORT, wParam, lParam);
    if (msg == LB_RESETCONTENT)
        return Modify(hwnd, LB_ERR, [&](Window& w, unsigned& ch) {
            ResetItems(w, ch);
            return LRESULT{0};
        });
    if (auto r = ListBoxSingleSelection(hwnd, msg, wParam, lParam)) return *r;
    if (auto r = ListBoxMarks(hwnd, msg, wParam, lParam)) return *r;
    if (auto r = ListBoxRows(hwnd, msg, wParam, lParam)) return *r;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const ItemOp* op = FindItemOp(kComboBoxItems, msg))
        return ItemMessage(hwnd, *op, CBS_SORT, wParam, lParam);
    if (auto r = ComboBoxSelection(hwnd, msg, wParam, lParam)) return *r;
    switch (msg) {
    case CB_SHOWDROPDOWN:
        return Modify(hwnd, FALSE, [&](Window& w, unsigned& ch) -> LRESULT {
            // Asking for the state the list already has tells nobody.
            if (w.dropped != (wParam != 0)) ch |= kDropDown;
            w.dropped = wParam != 0;
            return TRUE;
        });
    case CB_GETDROPPEDSTATE:
        return ReadWindow(hwnd, FALSE, [](Window& w) { return w.dropped ? TRUE : FALSE; });
    case CB_LIMITTEXT:
        return Modify(hwnd, FALSE, [&](Window& w, unsigned&) -> LRESULT {
            // Only stored: a text already longer than the limit is not cut here.
            w.textLimit = Index(wParam);
            return TRUE;
        });
    // Both edit selection messages get fixed answers and touch no state, so a range set here
    // cannot be read back.
    case CB_SETEDITSEL:
        return TRUE;
    case CB_GETEDITSEL:
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case BM_GETCHECK:
        return ReadWindow(hwnd, 0, [](Window& w) { return LRESULT{w.check}; });
    case BM_SETCHECK:
        return Modify(hwnd, 0, [&](Window& w, unsigned& ch) {
            int v = static_cast<int>(wParam);
            // Setting the value it already has reports nothing.
            if (v != w.check) ch |= kCheck;
            w.check = v;
            return LRESULT{0};
        });
    // Gives the check value alone; BM_SETSTATE below stores nothing, so a pressed look is never
    // reported.
    case BM_GETSTATE:
        return ReadWindow(hwnd, 0, [](Window& w) { return LRESULT{w.check}; });
    case BM_SETSTATE:
        return 0;
    case BM_SETSTYLE:
        return Modify(hwnd, 0, [&](Window& w, unsigned& ch) {
            // Swaps the type bits and keeps all other style bits, whatever else wParam holds. The
            // check value stays, and the change is reported as kCheck so that observers look at
            // the button again.
            w.style = (w.style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
            ch |= kCheck;
            return LRESULT{0};
        });
    case BM_CLICK:
        // Handed to the user input call and not to Modify, so no lock is taken here around it.
        platform::user::UserClickButton(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case EM_LIMITTEXT:
        // Stores the limit without cutting the present text or telling observers.
        return Modify(hwnd, 0, [&](Window& w, unsigned&) {
            w.textLimit = Index(wParam);
            return LRESULT{0};
        });
    case EM_SETSEL:
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Static texts, like the scrollbars below, have no messages of their own here; the default
// handling does all the work.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace platform::detail
