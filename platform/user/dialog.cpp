// Dialogs made from registered templates: modal (DialogBox, with a loop that
// keeps dispatching the thread's messages) and modeless (CreateDialog), the
// dialog's default handling of Enter, Escape and Close, and the dialog item
// helpers.
#include "platform/user/end_session.h"
#include "platform/user/named_templates.h"
#include "platform/user/resource.h"
#include "platform/user/window_state.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

using namespace platform::detail;

namespace {

constexpr const char* kDialogClass = "QuarnDialog";

std::atomic<platform::user::DialogFontUnits> fontUnits{nullptr};
std::atomic<platform::user::DialogFontMaker> fontMaker{nullptr};

// The caller holds State().lock, and the returned pointer is good only while that lock is held.
// Null means that the handle is unknown or the window is not a dialog.
DialogState* DialogOfLocked(HWND hwnd) {
    Window* w = FindWindowLocked(hwnd);
    return w ? w->dialog.get() : nullptr;
}

// The default push button's id (IDOK when the dialog has none).
int DefaultButtonId(HWND dialog) {
    std::shared_lock lock(State().lock);
    // Only direct children count, and the first match in windows.order() wins. The mask isolates
    // the button type, so other style bits do not hide a default button.
    for (std::uintptr_t h : State().windows.order()) {
        Window* w = State().windows.find(h);
        if (w->parent == dialog && w->cls->kind == Kind::Button &&
            (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return w->id;
    }
    return IDOK;
}

// A disabled button swallows the command, so Escape does nothing while Cancel is greyed. A missing
// button does not: a dialog without a Cancel button still gets IDCANCEL.
void SendButtonCommand(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) return;
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)),
                MAKELPARAM(static_cast<WORD>(HandleValue(button)), static_cast<WORD>(BN_CLICKED)));
}

// Makes the dialog window and its controls and sends WM_INITDIALOG.
HWND MakeDialog(const char* name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    platform::user::DialogTemplate t;
    {
        const platform::user::DialogTemplate* found = platform::user::FindDialogTemplate(name);
        if (!found) {
            std::fprintf(stderr, "quarn: no dialog template named \"%s\"\n", name ? name : "");
            return nullptr;
        }
        // The template is copied, so the rest of the function, which runs the dialog procedure,
        // does not depend on the registry's entry.
        t = *found;
    }
    int unitX = 0, unitY = 0;
    platform::user::DialogFontUnits units = fontUnits.load();
    // A missing function, a failed call or a unit of zero or less falls back to the base units,
    // which pack the width in the low word and the height in the high word.
    if (!units || !units(t.fontFace.c_str(), t.fontPointSize, &unitX, &unitY) || unitX <= 0 ||
        unitY <= 0) {
        LONG base = GetDialogBaseUnits();
        unitX = LOWORD(static_cast<std::uintptr_t>(base));
        unitY = HIWORD(static_cast<std::uintptr_t>(base));
    }
    // Horizontal units are quarters of unitX and vertical ones eighths of unitY. With units of 8
    // and 16, a 50 by 14 item becomes 100 by 28 pixels; fractions are dropped.
    auto px = [&](int v) { return v * unitX / 4; };
    auto py = [&](int v) { return v * unitY / 8; };

    // The template's place and size are the client area's; the frame comes on top.
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    state->modal = modal;
    state->unitX = unitX;
    state->unitY = unitY;
    // WS_VISIBLE is held back so that nothing shows before the controls exist and WM_INITDIALOG
    // has run; the callers show the dialog. Dropping WS_CHILD for WS_POPUP makes it a top-level
    // window.
    DWORD style = (t.style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
    // Created with no size because FrameInsets needs an existing window; the real rectangle is set
    // by PlaceWindow below.
    HWND dialog = CreateWindowWithOwner(kDialogClass, t.caption.c_str(), style, 0, 0, 0, 0, nullptr,
                                        0, nullptr, owner, std::move(state));
    if (!dialog) return nullptr;
    RECT frame = platform::user::FrameInsets(dialog);
    int width = px(t.width) + frame.left + frame.right;
    int height = py(t.height) + frame.top + frame.bottom;
    POINT origin{0, 0};
    RECT ownerRect{};
    // DS_CENTER centres on the owner's whole window, otherwise the template's place counts from
    // the owner's client corner. For an owner from 100 to 500 and a width of 200, x is 100 + (400
    // - 200) / 2 = 200. A dialog wider than its owner starts left of it.
    if (owner && GetWindowRect(owner, &ownerRect)) {
        if (t.style & DS_CENTER) {
            origin.x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
            origin.y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
        } else {
            POINT client{0, 0};
            ClientToScreen(owner, &client);
            origin.x = client.x + px(t.x);
            origin.y = client.y + py(t.y);
        }
    } else if (t.style & DS_CENTER) {
        origin.x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        origin.y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    } else {
        origin = POINT{px(t.x), py(t.y)};
    }
    PlaceWindow(dialog, RECT{origin.x, origin.y, origin.x + width, origin.y + height}, false);

    platform::user::DialogFontMaker maker = fontMaker.load();
    HFONT font = maker ? maker(t.fontFace.c_str(), t.fontPointSize) : nullptr;
    WithWindow(dialog, 0, [&](Window& w) {
        w.dialog->font = font;
        w.font = font;
        return 0;
    });
    for (const platform::user::DialogItemTemplate& item : t.items) {
        // The id is widened with its sign, so -1 keeps all its upper bits set. A control that
        // cannot be made is reported and skipped, and the dialog still opens.
        HWND control =
            CreateWindow(item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                         px(item.x), py(item.y), px(item.width), py(item.height), dialog,
                         static_cast<std::uintptr_t>(static_cast<std::intptr_t>(item.id)), nullptr);
        if (!control) {
            std::fprintf(stderr, "quarn: dialog \"%s\": control %d of class \"%s\" not made\n",
                         t.name.c_str(), item.id, item.className.c_str());
            continue;
        }
        if (font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    HWND focus = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A nonzero answer lets the focus go to the first tab item; zero leaves the focus as the
    // procedure set it. IsWindow is asked again because the procedure may have destroyed that
    // control.
    if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus &&
        IsWindow(focus))
        SetFocus(focus);
    // The procedure may already have called EndDialog during WM_INITDIALOG, so callers check
    // DialogEnded before showing the window.
    return dialog;
}

// The stop test that DialogBoxParam hands to NextMessage, with the dialog's handle as context. A
// destroyed dialog counts as ended, so the loop does not wait for a window that is gone.
bool DialogEnded(void* context) {
    HWND dialog = static_cast<HWND>(context);
    std::shared_lock lock(State().lock);
    DialogState* d = DialogOfLocked(dialog);
    return !d || d->ended;
}

// The top-level window above `hwnd` (itself when it is one).
HWND TopLevelOf(HWND hwnd) {
    // The lock is taken afresh for each step, and the limit of 64 levels keeps a cycle of parents
    // from looping forever.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        std::shared_lock lock(State().lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        if (!w->isChild()) return hwnd;
        hwnd = w->parent;
    }
    return nullptr;
}

} // namespace

namespace platform::user {

bool RegisterDialogTemplate(const DialogTemplate& dialog) {
    return detail::TemplatesOf<DialogTemplate>().add(dialog);
}

const DialogTemplate* FindDialogTemplate(const char* name) {
    return detail::TemplatesOf<DialogTemplate>().find(name);
}

// A change reaches only dialogs made afterwards: each dialog keeps the units it was made with, and
// MapDialogRect uses those.
void SetDialogFontUnits(DialogFontUnits function) {
    fontUnits.store(function);
}

void SetDialogFontMaker(DialogFontMaker function) {
    fontMaker.store(function);
}

} // namespace platform::user

namespace platform::detail {

// Enter and Escape are taken first, then the dialog procedure is asked, and the defaults run only
// when it returns zero. The procedure pointer is read out first and called outside ReadWindow.
LRESULT DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc =
        ReadWindow(hwnd, DLGPROC{}, [](Window& w) { return w.dialog ? w.dialog->proc : nullptr; });
    switch (msg) {
    case WM_KEYDOWN:
        // The keys a dialog takes for itself.
        if (wParam == VK_RETURN) {
            SendButtonCommand(hwnd, DefaultButtonId(hwnd));
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            SendButtonCommand(hwnd, IDCANCEL);
            return 0;
        }
        break;
    default:
        break;
    }
    INT_PTR handled = proc ? proc(hwnd, msg, wParam, lParam) : FALSE;
    // For these two messages zero is an answer too, so it is returned as it is instead of falling
    // through to the defaults.
    if (msg == WM_INITDIALOG || msg == WM_CTLCOLOR) return handled;
    if (handled) return handled;
    switch (msg) {
    // Nothing is destroyed here: the dialog goes away only if its procedure answers the command,
    // usually with EndDialog.
    case WM_CLOSE:
        // Unless the dialog procedure took it: the Cancel command.
        SendButtonCommand(hwnd, IDCANCEL);
        return 0;
    case WM_COMMAND:
        return 0;
    case WM_SETFOCUS:
        // The dialog hands the focus to its first control that takes it.
        if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE)) SetFocus(first);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace platform::detail

// Runs a nested message loop until the dialog ends. Gives EndDialog's result, -1 when no dialog
// could be made, and 0 when a quit or an idle virtual clock stops an unended dialog.
INT_PTR DialogBoxParam(HINSTANCE /*instance*/, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
    if (owner && !IsWindow(owner)) owner = nullptr;
    HWND top = TopLevelOf(owner);
    // Remembers whether this call is the one disabling the window. With nested dialogs over the
    // same top-level window, the inner one finds it disabled and leaves it so for the outer one.
    bool reenable = top && IsWindowEnabled(top);
    // The owner is disabled before the dialog exists, so that it takes no
    // input while WM_INITDIALOG runs.
    if (reenable) EnableWindow(top, FALSE);
    HWND dialog = MakeDialog(templateName, owner, proc, param, true);
    if (!dialog) {
        if (reenable) EnableWindow(top, TRUE);
        return -1;
    }
    if (!DialogEnded(dialog) && !platform::user::EndSessionRequested()) ShowWindow(dialog, SW_SHOW);
    INT_PTR result = 0;
    MSG msg;
    for (;;) {
        Next next = NextMessage(&msg, nullptr, 0, 0, DialogEnded, dialog);
        if (next == Next::Stopped) break;
        if (next == Next::EndSession) {
            // As by Cancel; a procedure that does not end on it is ended.
            SendButtonCommand(dialog, IDCANCEL);
            // Covers a procedure that ignored the command and a disabled Cancel button, for which
            // none was sent. If the procedure called EndDialog with 7, the result stays 7.
            WithWindow(dialog, 0, [](Window& w) {
                if (!w.dialog->ended) w.dialog->result = IDCANCEL;
                w.dialog->ended = true;
                return 0;
            });
            break;
        }
        if (next == Next::Quit || next == Next::Idle) {
            // The quit is for the caller's loop: leave it pending.
            if (next == Next::Quit) PostQuitMessage(static_cast<int>(msg.wParam));
            if (next == Next::Idle)
                std::fprintf(stderr, "quarn: virtual clock: nothing can end the dialog \"%s\"\n",
                             templateName ? templateName : "");
            WithWindow(dialog, 0, [](Window& w) {
                if (!w.dialog->ended) w.dialog->result = 0;
                w.dialog->ended = true;
                return 0;
            });
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The result lives in the dialog's state, so it is read before DestroyWindow. If the window is
    // already gone, the result stays 0.
    ReadWindow(dialog, 0, [&](Window& w) {
        result = w.dialog ? w.dialog->result : 0;
        return 0;
    });
    // The owner is enabled before the dialog is destroyed, so that it can take the activation when
    // the dialog goes.
    if (reenable && IsWindow(top)) EnableWindow(top, TRUE);
    DestroyWindow(dialog);
    if (top && IsWindow(top)) SetActiveWindow(top);
    return result;
}

INT_PTR DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE /*instance*/, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
    if (owner && !IsWindow(owner)) owner = nullptr;
    // WS_VISIBLE is looked up here because MakeDialog strips it. Only modeless dialogs heed it.
    const platform::user::DialogTemplate* t = platform::user::FindDialogTemplate(templateName);
    bool visible = t && (t->style & WS_VISIBLE);
    HWND dialog = MakeDialog(templateName, owner, proc, param, false);
    // Without the DialogEnded check, a dialog that ended itself in WM_INITDIALOG, and was hidden
    // by EndDialog, would be shown again.
    if (dialog && visible && !DialogEnded(dialog)) ShowWindow(dialog, SW_SHOWNA);
    return dialog;
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

// Only marks the dialog as ended. DialogBoxParam destroys a modal one after its loop; a modeless
// one is merely hidden, and its creator still has to destroy it. A later call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    bool modal = false;
    bool ok = WithWindow(dialog, false, [&](Window& w) {
        if (!w.dialog) return false;
        w.dialog->ended = true;
        w.dialog->result = result;
        modal = w.dialog->modal;
        return true;
    });
    if (!ok) return FALSE;
    // The wake makes a waiting loop test DialogEnded again even when no message comes. It goes to
    // the calling thread's queue, so the call belongs on the thread that runs the loop.
    if (modal)
        CurrentQueue().wake();
    else
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowText(item, text) : FALSE;
}

// A missing item gives 0, the same as an unchecked button.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Converts in place and leaves the rectangle alone when the window is not a dialog. With units of
// 8 and 16, left 4, top 8, right 54, bottom 22 become 8, 16, 108, 44.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return FALSE;
    return ReadWindow(dialog, FALSE, [&](Window& w) {
        if (!w.dialog) return FALSE;
        rect->left = rect->left * w.dialog->unitX / 4;
        rect->right = rect->right * w.dialog->unitX / 4;
        rect->top = rect->top * w.dialog->unitY / 8;
        rect->bottom = rect->bottom * w.dialog->unitY / 8;
        return TRUE;
    });
}
