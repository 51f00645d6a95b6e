// The window model's state: classes, windows, menus and the thread queues,
// behind one lock. Window procedures and observers are always called with the
// lock free.
#pragma once

#include "platform/user/presenter.h"
#include "platform/user/queue.h"
#include "platform/user/user.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace platform::detail {

// Handles are indices below 65536 into a table; 0 is never used.
constexpr std::size_t kHandleSpace = 65536;

using platform::user::Change;
using platform::user::Kind;

struct WindowClass {
    std::string name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    std::string menuName;
    Kind kind = Kind::Window;
};

struct ScrollRange {
    int min = 0;
    int max = 0;
    int pos = 0;
};

struct DialogState {
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    int unitX = 0; // the template font's base units
    int unitY = 0;
    HFONT font = nullptr;
};

struct Window {
    HWND hwnd = nullptr;
    const WindowClass* cls = nullptr;
    std::string text;
    DWORD style = 0;
    HWND parent = nullptr; // null, HWND_MESSAGE or a window
    HWND owner = nullptr;  // dialogs: the owner window
    int id = 0;
    MessageQueue* queue = nullptr;
    RECT rect{};       // children: parent client pixels; top-level: outer, screen
    RECT normalRect{}; // top-level: the restored rect while minimised or maximised
    bool visible = false;
    bool iconic = false;
    bool zoomed = false;
    bool enabled = true;
    bool redraw = true;
    bool destroying = false;
    bool acceptsFiles = false;
    bool needsSize = true; // WM_SIZE and WM_MOVE not sent yet: the first show sends them
    HFONT font = nullptr;
    // The update region as its bounding rectangle.
    bool hasUpdate = false;
    bool updateErase = false;
    RECT update{};
    platform::InvalidationRecord invalidation{};
    std::array<ScrollRange, 3> scroll{};
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;
    // List boxes and comboboxes.
    std::vector<platform::user::ListItem> items;
    int current = -1;
    int caret = 0;
    int topIndex = 0;
    int itemHeight = 0;
    std::vector<int> tabStops;
    bool dropped = false;
    // Buttons.
    int check = 0;
    // Edit fields.
    int textLimit = 0;
    std::unique_ptr<DialogState> dialog;

    bool isChild() const { return (style & WS_CHILD) != 0; }
    Kind kind() const { return dialog ? Kind::Dialog : cls->kind; }
    bool multipleSelection() const { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
};

struct MenuItem {
    UINT id = 0;
    std::string text;
    UINT state = 0; // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    HMENU submenu = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
};

struct Drop {
    std::vector<std::string> paths;
    POINT point{};
};

// A table of objects addressed by small handles, handed out cyclically so
// that a handle is not reused soon after its object is gone.
template <typename T> class HandleTable {
  public:
    T* find(std::uintptr_t handle) const {
        return handle > 0 && handle < slots_.size() ? slots_[handle].get() : nullptr;
    }
    // Returns the new handle, or 0 when the table is full. The table grows as
    // handles are handed out, so a program with few windows keeps it small.
    std::uintptr_t insert(std::unique_ptr<T> object) {
        for (std::size_t tries = 1; tries < kHandleSpace; ++tries) {
            std::uintptr_t next = last_ + 1 < kHandleSpace ? last_ + 1 : 1;
            if (next >= slots_.size())
                slots_.resize(std::min(kHandleSpace, std::max<std::size_t>(64, slots_.size() * 2)));
            last_ = next;
            if (!slots_[last_]) {
                slots_[last_] = std::move(object);
                order_.push_back(last_);
                return last_;
            }
        }
        return 0;
    }
    void erase(std::uintptr_t handle) {
        if (!find(handle)) return;
        slots_[handle].reset();
        std::erase(order_, handle);
    }
    // Live handles in order of creation.
    const std::vector<std::uintptr_t>& order() const { return order_; }
    std::size_t size() const { return order_.size(); }

  private:
    std::vector<std::unique_ptr<T>> slots_;
    std::vector<std::uintptr_t> order_;
    std::uintptr_t last_ = 0;
};

struct UserState {
    std::shared_mutex lock;
    std::vector<std::unique_ptr<WindowClass>> classes;
    HandleTable<Window> windows;
    HandleTable<Menu> menus;
    HandleTable<Drop> drops;
    std::vector<MessageQueue*> queues;
    // Queues of ended threads, kept for the next thread: a poster that found
    // a queue a moment before its thread ended may still post to it.
    std::vector<MessageQueue*> spareQueues;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    int screenWidth = 1024;
    int screenHeight = 768;
    int baseUnitX = 8;
    int baseUnitY = 16;
};

// Window handle -> queue, read by PostMessage without a lock. Chunks are
// allocated on demand (with the state lock held) and never freed.
class QueueDirectory {
  public:
    static constexpr std::size_t kChunk = 256;
    // With the state lock held exclusively.
    void set(std::uintptr_t handle, MessageQueue* queue);
    // REALTIME: runs on the timer thread through PostMessage; never allocates, locks or waits.
    MessageQueue* find(std::uintptr_t handle) const {
        if (handle == 0 || handle >= kHandleSpace) return nullptr;
        const std::atomic<MessageQueue*>* chunk =
            chunks_[handle / kChunk].load(std::memory_order_acquire);
        return chunk ? chunk[handle % kChunk].load(std::memory_order_acquire) : nullptr;
    }

  private:
    std::atomic<std::atomic<MessageQueue*>*> chunks_[kHandleSpace / kChunk] = {};
};
// Constant-initialized, never destroyed.
QueueDirectory& Directory();

// Never destroyed, so that other threads may post while the process exits.
UserState& State();

inline std::uintptr_t HandleValue(const void* h) {
    return reinterpret_cast<std::uintptr_t>(h);
}
inline HWND ToHwnd(std::uintptr_t v) {
    return reinterpret_cast<HWND>(v);
}
inline HMENU ToHmenu(std::uintptr_t v) {
    return reinterpret_cast<HMENU>(v);
}
// The low 16 bits of lParam back to a window handle.
inline HWND HwndFromWord(std::uintptr_t v) {
    return ToHwnd(v & 0xFFFF);
}

inline LONG Width(const RECT& r) {
    return r.right - r.left;
}
inline LONG Height(const RECT& r) {
    return r.bottom - r.top;
}

// With the state lock held.
inline Window* FindWindowLocked(HWND hwnd) {
    return State().windows.find(HandleValue(hwnd));
}
inline Menu* FindMenuLocked(HMENU menu) {
    return State().menus.find(HandleValue(menu));
}
void DestroyMenuLocked(HMENU menu);
// Forgets a window: its handle, timers, menus, focus, activation and capture.
void EraseWindowLocked(Window* w);
// The windows of a queue whose thread has ended: gone without messages.
void DropWindowsOfQueueLocked(MessageQueue* queue);
// The frame of a window (outer minus client), with the lock held.
RECT FrameInsetsLocked(const Window& w);
RECT ClientRectLocked(const Window& w);
// The screen position of a window's client origin, with the lock held.
POINT ClientOriginOnScreenLocked(const Window& w);
bool IsVisibleLocked(const Window& w);
const WindowClass* FindClassLocked(const char* name);
HMENU LoadMenuLocked(const char* name);

// The calling thread's queue, created on first use (takes the state lock:
// call it with the lock free).
MessageQueue& CurrentQueue();
// Gives the virtual clock the window timers and queues (message.cpp).
void ConnectWindowTimersToClock();

// Runs `f` on the window under the exclusive lock; `fallback` when there is none.
template <typename R, typename F> R WithWindow(HWND hwnd, R fallback, F f) {
    std::unique_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? f(*w) : fallback;
}
// The same with the shared lock.
template <typename R, typename F> R ReadWindow(HWND hwnd, R fallback, F f) {
    std::shared_lock lock(State().lock);
    Window* w = FindWindowLocked(hwnd);
    return w ? f(*w) : fallback;
}

bool EqualNoCase(const std::string& a, const char* b);
// Copies `text` into `buffer` (size includes the terminating zero); returns
// the number of characters copied.
int CopyText(const std::string& text, char* buffer, int size);

// Tells the observers (call with the lock free).
void Notify(Change change, HWND hwnd, HMENU menu = nullptr);
// The parent gets WM_COMMAND (id, MAKELPARAM(control, code)).
void NotifyParent(HWND control, UINT code);

// Control procedures (controls.cpp) and the dialog procedure (dialog.cpp).
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogProc(HWND, UINT, WPARAM, LPARAM);
// The rows a list box shows (client height / row height, at least 1).
int VisibleRowsLocked(const Window& w);
// The height of the area a list box shows its rows in.
int RowsHeightLocked(const Window& w);
// Keeps a list box's top index within its items (and `row` in view when >= 0).
void KeepTopIndexLocked(Window& w, int row);

// CreateWindow with an owner (dialogs) and a dialog record.
HWND CreateWindowWithOwner(const char* className, const char* text, DWORD style, int x, int y,
                           int width, int height, HWND parent, std::uintptr_t menuOrId,
                           void* createParam, HWND owner, std::unique_ptr<DialogState> dialog);
// Moves a window to `rect` (its coordinates as kept) and sends WM_MOVE and
// WM_SIZE as needed.
void PlaceWindow(HWND hwnd, RECT rect, bool redraw);

// The waiting of GetMessage and the modal loops: the next message for the
// calling thread (posted, quit, paint, timer), waiting while there is none.
// `stop` (may be null) is asked before each wait; true ends the wait with
// Next::Stopped. An end of the session gives Next::EndSession: in a modal
// loop (with `stop`) at every call, in a thread's main loop once.
enum class Next { Message, Quit, Stopped, Idle, EndSession };
Next NextMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool (*stop)(void*),
                 void* context);

} // namespace platform::detail
