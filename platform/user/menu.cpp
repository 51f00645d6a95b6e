// Menus: items with command ids, texts, check and gray marks, submenus.
#include "platform/user/named_templates.h"
#include "platform/user/resource.h"
#include "platform/user/window_state.h"

#include <algorithm>
#include <map>
#include <mutex>

using namespace platform::detail;

namespace {

// The flag bits an item keeps as its state. MF_BYPOSITION is not among them, so a flag that only
// tells how to look an item up never ends up in the state.
constexpr UINT kStateBits = MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP;
// Doubles as the "no such item" answer of the state functions. It cannot collide with a real
// result: a popup's packed state uses 16 bits at the most.
constexpr UINT kNoItem = 0xFFFFFFFFu;

// Needs the state lock held exclusively, since it adds to the shared menu table. Callers test the
// handle for null before they fill the menu.
HMENU NewMenuLocked() {
    return ToHmenu(State().menus.insert(std::make_unique<Menu>()));
}

// Takes the lock itself, so code that already holds it must use NewMenuLocked instead.
HMENU NewMenu() {
    std::unique_lock lock(State().lock);
    return NewMenuLocked();
}

// The item named by command id (searching submenus too) or by position.
MenuItem* FindItemLocked(HMENU menu, UINT idOrPosition, UINT flags, int depth = 0) {
    // The pointer returned points into the menu's item vector: it is good only while the lock is
    // held and until items are added or erased. The depth limit ends the search even when a menu
    // has been appended to itself.
    Menu* m = FindMenuLocked(menu);
    if (!m || depth > 16) return nullptr;
    // A position counts separators and never reaches into submenus: with Open, a separator and
    // Exit, position 2 is Exit.
    if (flags & MF_BYPOSITION)
        return idOrPosition < m->items.size() ? &m->items[idOrPosition] : nullptr;
    for (MenuItem& item : m->items) {
        // A popup item is never matched by id itself, only what lies inside it; changing or
        // deleting a popup therefore takes MF_BYPOSITION. The search goes depth first, so among
        // duplicate ids the first in menu order wins.
        if (item.submenu) {
            if (MenuItem* inner = FindItemLocked(item.submenu, idOrPosition, flags, depth + 1))
                return inner;
        } else if (!(item.state & MF_SEPARATOR) && item.id == idOrPosition) {
            return &item;
        }
    }
    return nullptr;
}

// Fills an item from AppendMenu/ModifyMenu arguments.
MenuItem MakeItem(UINT flags, std::uintptr_t idOrSubmenu, const char* text) {
    MenuItem item;
    // The state is built from these flags alone; replacing an item drops a check mark unless the
    // new flags carry it.
    item.state = flags & kStateBits;
    if (flags & MF_POPUP)
        item.submenu = ToHmenu(idOrSubmenu);
    else if (!(flags & MF_SEPARATOR))
        item.id = static_cast<UINT>(idOrSubmenu);
    if (!(flags & MF_SEPARATOR) && text) item.text = text;
    return item;
}

// Runs `f` on the item under the exclusive lock; -1 when there is none.
template <typename F> UINT WithItem(HMENU menu, UINT idOrPosition, UINT flags, F f) {
    // `f` runs with the lock held, so it must not notify observers or call anything that takes the
    // lock. Callers do that with the result afterwards.
    std::unique_lock lock(State().lock);
    MenuItem* item = FindItemLocked(menu, idOrPosition, flags);
    return item ? f(*item) : kNoItem;
}

void AppendItemLocked(HMENU menu, UINT flags, std::uintptr_t idOrSubmenu, const char* text) {
    // There is no null test: callers have made sure that the menu exists. Adding an item may move
    // the others, which invalidates MenuItem pointers taken earlier.
    FindMenuLocked(menu)->items.push_back(MakeItem(flags, idOrSubmenu, text));
}

// Only what works here: the window manager moves and sizes windows. The
// mnemonics leave the common ones (S, R, N, B, P) to the program's items.
HMENU CreateSystemMenuLocked() {
    HMENU menu = NewMenuLocked();
    if (!menu) return nullptr;
    AppendItemLocked(menu, MF_STRING, SC_RESTORE, "Res&tore");
    AppendItemLocked(menu, MF_STRING, SC_MINIMIZE, "&Minimize");
    AppendItemLocked(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendItemLocked(menu, MF_SEPARATOR, 0, nullptr);
    AppendItemLocked(menu, MF_STRING, SC_CLOSE, "&Close");
    return menu;
}

// Restore only for a minimised or maximised window, Minimize and Maximize
// only where they change something.
void MarkSystemItemsLocked(const Window& w) {
    // Does nothing while the window has no system menu.
    Menu* menu = FindMenuLocked(w.systemMenu);
    if (!menu) return;
    // For a window that is both minimised and zoomed, Restore and Maximize stay live and only
    // Minimize is gray. Close and the separator keep the state they have.
    for (MenuItem& item : menu->items) {
        bool gray;
        if (item.id == SC_RESTORE)
            gray = !w.iconic && !w.zoomed;
        else if (item.id == SC_MINIMIZE)
            gray = w.iconic;
        else if (item.id == SC_MAXIMIZE)
            gray = w.zoomed && !w.iconic;
        else
            continue;
        // Only the gray bit changes, so other marks the program has set on these items survive.
        item.state = gray ? (item.state | MF_GRAYED) : (item.state & ~UINT{MF_GRAYED});
    }
}

// Recurses into each popup first and attaches the finished submenu to its parent afterwards. The
// depth limit equals the one in FindItemLocked, so whatever loads can also be found by id.
bool BuildMenuLocked(HMENU menu, const std::vector<platform::user::MenuItemTemplate>& items,
                     int depth) {
    if (depth > 16) return false;
    for (const auto& item : items) {
        // Either sign makes a popup: nested items, or the flag alone, which gives an empty submenu
        // the program can fill later.
        if (!item.popup.empty() || (item.flags & MF_POPUP)) {
            HMENU sub = NewMenuLocked();
            if (!sub || !BuildMenuLocked(sub, item.popup, depth + 1)) return false;
            // The flags are forced to agree with the value passed: with MF_POPUP set MakeItem
            // takes it as a handle, and with MF_SEPARATOR cleared it keeps the text.
            AppendItemLocked(menu, (item.flags | MF_POPUP) & ~MF_SEPARATOR, HandleValue(sub),
                             item.text.c_str());
        } else {
            AppendItemLocked(menu, item.flags, item.id, item.text.c_str());
        }
    }
    return true;
}

} // namespace

namespace platform::user {

// Returns false for a template without a name. Menus already loaded do not change when their
// template is replaced, as their items hold their own texts.
bool RegisterMenuTemplate(const MenuTemplate& menu) {
    return detail::TemplatesOf<MenuTemplate>().add(menu);
}

// Uses the table's own mutex and not the state lock, which is why LoadMenuLocked can call it with
// the state lock held.
const MenuTemplate* FindMenuTemplate(const char* name) {
    return detail::TemplatesOf<MenuTemplate>().find(name);
}

} // namespace platform::user

namespace platform::detail {

// Each call builds a new, independent menu from the template.
HMENU LoadMenuLocked(const char* name) {
    const platform::user::MenuTemplate* t = platform::user::FindMenuTemplate(name);
    if (!t) return nullptr;
    HMENU menu = NewMenuLocked();
    if (!menu) return nullptr;
    if (!BuildMenuLocked(menu, t->items, 0)) {
        DestroyMenuLocked(menu);
        return nullptr;
    }
    return menu;
}

void DestroyMenuLocked(HMENU menu) {
    Menu* m = FindMenuLocked(menu);
    if (!m) return;
    // The submenu handles are copied out first, because the erase below frees the items that hold
    // them.
    std::vector<HMENU> submenus;
    for (const MenuItem& item : m->items)
        if (item.submenu) submenus.push_back(item.submenu);
    // Erasing before the recursion also ends cycles: a menu reached a second time is no longer
    // found, and the call returns.
    State().menus.erase(HandleValue(menu));
    for (HMENU sub : submenus)
        DestroyMenuLocked(sub);
}

} // namespace platform::detail

HMENU CreateMenu() {
    return NewMenu();
}

HMENU CreatePopupMenu() {
    return NewMenu();
}

HMENU LoadMenu(HINSTANCE /*instance*/, const char* name) {
    std::unique_lock lock(State().lock);
    return LoadMenuLocked(name);
}

BOOL DestroyMenu(HMENU menu) {
    {
        // The lock ends with this block. Observers run in Notify and may read menus, which would
        // deadlock if it were still held.
        std::unique_lock lock(State().lock);
        if (!FindMenuLocked(menu)) return FALSE;
        DestroyMenuLocked(menu);
    }
    Notify(Change::Menu, nullptr, menu);
    return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    std::unique_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return nullptr;
    if (revert) {
        // Reverting only drops the menu and returns null; the next call without `revert` builds a
        // fresh one.
        DestroyMenuLocked(w->systemMenu);
        w->systemMenu = nullptr;
        return nullptr;
    }
    if (!w->systemMenu) w->systemMenu = CreateSystemMenuLocked();
    // The gray marks are worked out again on each call, so they match the window's state as of the
    // latest GetSystemMenu.
    MarkSystemItemsLocked(*w);
    return w->systemMenu;
}

HMENU GetMenu(HWND hwnd) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    // A window may still hold the handle of a destroyed menu; that counts as having none.
    return w && FindMenuLocked(w->menu) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    RECT before{}, after{};
    {
        std::unique_lock lock(State().lock);
        Window* w = FindWindowLocked(hwnd);
        // Child windows cannot have a menu. A null menu is accepted and takes the present one
        // away.
        if (!w || w->isChild() || (menu && !FindMenuLocked(menu))) return FALSE;
        // The client area is measured on both sides of the change under one lock, so the
        // difference is due to the menu alone.
        before = ClientRectLocked(*w);
        w->menu = menu;
        after = ClientRectLocked(*w);
    }
    Notify(Change::Menu, hwnd, menu);
    if (before.bottom != after.bottom) {
        Notify(Change::Resized, hwnd);
        // Sent after the lock is released, since the window procedure may call back into functions
        // that take it.
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(after.right), static_cast<WORD>(after.bottom)));
    }
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t idOrSubmenu, const char* text) {
    {
        std::unique_lock lock(State().lock);
        if (!FindMenuLocked(menu)) return FALSE;
        // With MF_POPUP the value is a handle and must name an existing menu; otherwise it is a
        // command id and is not checked.
        if ((flags & MF_POPUP) && !FindMenuLocked(ToHmenu(idOrSubmenu))) return FALSE;
        AppendItemLocked(menu, flags, idOrSubmenu, text);
    }
    Notify(Change::Menu, nullptr, menu);
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t newId, const char* text) {
    {
        std::unique_lock lock(State().lock);
        // The same flags serve twice: MF_BYPOSITION tells how to read `position`, and the rest
        // describe the new item.
        MenuItem* item = FindItemLocked(menu, position, flags);
        if (!item || ((flags & MF_POPUP) && !FindMenuLocked(ToHmenu(newId)))) return FALSE;
        *item = MakeItem(flags, newId, text);
    }
    Notify(Change::Menu, nullptr, menu);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    {
        std::unique_lock lock(State().lock);
        Menu* m = FindMenuLocked(menu);
        MenuItem* item = FindItemLocked(menu, position, flags);
        if (!m || !item) return FALSE;
        // An item found by id may sit in a submenu: it is erased where it is.
        HMENU submenu = item->submenu;
        bool erased = false;
        // Walks the menu and its submenus breadth first to learn which vector holds the item. It
        // compares addresses, not ids, so a duplicate id elsewhere is not erased by mistake.
        std::vector<Menu*> menus{m};
        for (std::size_t i = 0; i < menus.size() && !erased; ++i) {
            auto& items = menus[i]->items;
            for (auto it = items.begin(); it != items.end(); ++it) {
                if (&*it == item) {
                    items.erase(it);
                    erased = true;
                    break;
                }
                if (it->submenu)
                    if (Menu* inner = FindMenuLocked(it->submenu)) menus.push_back(inner);
            }
        }
        // Only an item named by position can have a submenu here, as a search by id does not
        // return popups.
        if (submenu) DestroyMenuLocked(submenu);
    }
    Notify(Change::Menu, nullptr, menu);
    return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT idOrPosition, UINT flags) {
    UINT result = WithItem(menu, idOrPosition, flags, [&](MenuItem& item) {
        UINT previous = item.state & (MF_GRAYED | MF_DISABLED);
        // Both bits are replaced together, so flags with neither of them enable the item. The
        // caller gets the former bits, or -1 when there is no item.
        item.state =
            (item.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
        return previous;
    });
    if (result != kNoItem) Notify(Change::Menu, nullptr, menu);
    return static_cast<BOOL>(result);
}

DWORD CheckMenuItem(HMENU menu, UINT idOrPosition, UINT flags) {
    UINT result = WithItem(menu, idOrPosition, flags, [&](MenuItem& item) {
        UINT previous = item.state & MF_CHECKED;
        // Flags without MF_CHECKED clear the mark; the other state bits stay.
        item.state = (item.state & ~MF_CHECKED) | (flags & MF_CHECKED);
        return previous;
    });
    if (result != kNoItem) Notify(Change::Menu, nullptr, menu);
    return result;
}

UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags) {
    return WithItem(menu, idOrPosition, flags, [&](MenuItem& item) {
        if (!item.submenu) return item.state;
        // A popup's state carries its number of items in the high byte.
        Menu* sub = FindMenuLocked(item.submenu);
        // Capped to fit one byte: 3 items add 0x300 to the low state bits, and 300 items count as
        // 255 and add 0xFF00.
        UINT count = sub ? static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 255)) : 0;
        return (item.state & 0xFF) | (count << 8);
    });
}

int GetMenuString(HMENU menu, UINT idOrPosition, char* buffer, int size, UINT flags) {
    std::shared_lock lock(State().lock);
    MenuItem* item = FindItemLocked(menu, idOrPosition, flags);
    if (!item) return 0;
    // Without a usable buffer the answer is the length of the text, so a caller can ask for the
    // size first.
    if (!buffer || size <= 0) return static_cast<int>(item->text.size());
    return CopyText(item->text, buffer, size);
}

int GetMenuItemCount(HMENU menu) {
    std::shared_lock lock(State().lock);
    Menu* m = FindMenuLocked(menu);
    // -1 tells a missing menu from an empty one, which gives 0.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::shared_lock lock(State().lock);
    Menu* m = FindMenuLocked(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return kNoItem;
    const MenuItem& item = m->items[static_cast<std::size_t>(position)];
    // A popup has no command id, so it answers the same as a position out of range.
    return item.submenu ? kNoItem : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::shared_lock lock(State().lock);
    Menu* m = FindMenuLocked(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<std::size_t>(position)].submenu;
}
