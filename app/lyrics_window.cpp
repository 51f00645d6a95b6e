/*
 * Shows the loaded song's lyrics in a window of its own: the current and next line in large type,
 * coloured as they are sung, above a list of the whole text. A timer compares the lyrics'
 * generation and the count of sung syllables with what the shared view holds; a new generation
 * rebuilds everything, a new count only moves the large lines and the list's selection. Opening
 * fills view during WM_CREATE, and WM_DESTROY resets it, so state has to be saved before the
 * window is destroyed. Place, font size and whether the window is shown are kept in the profile.
 */
#include "app/lyrics_window.h"

#include "platform/kernel/profile.h"
#include "song/lyric_text.h"
#include "song/lyrics.h"
#include "song/song_header.h"
#include "song/song_title.h"
#include "window_state/command_ids.h"
#include "window_state/controls.h"
#include "window_state/window_globals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kClass = "QuarnLyrics";
constexpr const char* kSection = "Lyrics";
// The window's own timer: it reads the position the engine has reached,
// about once a frame.
constexpr UINT TIMER_LYRICS = 1;
constexpr UINT kFrameMs = 15;

constexpr int ID_LYRICS_SOURCE = 1;
constexpr int ID_LYRICS_ENCODING = 2;
constexpr int ID_LYRICS_SMALLER = 3;
constexpr int ID_LYRICS_LARGER = 4;
constexpr int ID_LYRICS_TEXT = 5;

constexpr int kDefaultFontSize = 36;
constexpr int kSmallestFont = 12;
constexpr int kLargestFont = 120;
constexpr int kFontStep = 4;
constexpr int kMargin = 10;
constexpr int kRowTop = 6;
constexpr int kRowHeight = 24;
constexpr int kTitleTop = 38;
constexpr int kTitleSize = 20;
constexpr int kNoteTop = 64;
constexpr int kNoteSize = 14;
constexpr int kLinesTop = 88;
constexpr int kListFontSize = 15;
struct DefaultPlace {
    int x, y, w, h;
};
constexpr DefaultPlace kDefaultPlace{60, 360, 720, 460};

constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kUnsung = RGB(20, 20, 20);
constexpr COLORREF kNextLine = RGB(120, 120, 120);
constexpr COLORREF kNote = RGB(150, 40, 0);

// All state of the one lyrics window. A null window means it is closed, and the other members then
// hold their defaults.
struct View {
    HWND window = nullptr;
    HWND source = nullptr;
    HWND encoding = nullptr;
    HWND text = nullptr;
    HFONT listFont = nullptr;
    int fontSize = kDefaultFontSize;
    // The lyrics generation last put on screen; tick rebuilds when the live one differs.
    unsigned generation = ~0u;
    // Syllables sung so far, counted over the whole song and not within a line.
    std::size_t sung = 0;
    std::size_t current = 0;
    // Index of the line drawn second; the number of lines stands for none.
    std::size_t next = 0;
    std::vector<int> rowOfLine; // the list row of each line, -1 for none
};

View view;

int profileInt(const char* key, int fallback) {
    return static_cast<int>(GetPrivateProfileInt(kSection, key, fallback, profilePath.c_str()));
}

void writeProfileKeys(std::vector<std::pair<std::string, std::string>> keys) {
    platform::WritePrivateProfileKeys(kSection, keys, profilePath.c_str());
}

// The negative height asks for the size of the characters themselves, without the internal
// leading. The caller owns the font and must delete it.
HFONT makeFont(int pixels, int weight) {
    LOGFONT lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return CreateFontIndirect(&lf);
}

int lineHeightFor(int fontSize) {
    return fontSize * 4 / 3;
}

// The area repainted as the song advances: from the title down to the end of the two large rows,
// over the full width. At font size 36 a row is 48 high, so it ends at 88 + 96 + 10 = 194, which
// is also where layout starts the list.
RECT linesRect(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return {0, kTitleTop, client.right, kLinesTop + 2 * lineHeightFor(view.fontSize) + kMargin};
}

void checkMenu(bool shown) {
    if (mainWindow)
        CheckMenuItem(GetMenu(mainWindow), CMD_LYRICS,
                      MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
}

std::string shownLine(std::size_t line) {
    return lyrics::withoutControls(lyrics::shownText(lyrics::songLyrics().lineRaw(line)));
}

// The large rows: the line of the last syllable sung, and the next shown
// line; the next line of a new paragraph (a new page) only once the current
// line has been sung to its end.
void findLines() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    view.current = m.currentLine(view.sung);
    // Without a current line there is no next one either. The test below relies on this: it reads
    // lines[view.current] only when next is a real line.
    view.next = view.current < m.lines.size() ? m.shownFrom(view.current + 1) : m.lines.size();
    // The current line ends at syllable first + count. With first 10 and count 4, a next line that
    // opens a paragraph stays hidden until 14 syllables have been sung.
    if (view.next < m.lines.size() && m.lines[view.next].paragraph &&
        view.sung < m.lines[view.current].first + m.lines[view.current].count)
        view.next = m.lines.size();
}

// Selects the current line in the whole text, so that it stays in view.
void followInList() {
    // Lines without a row of their own, and a current index past the end, give -1, which clears
    // the selection.
    const int row = view.current < view.rowOfLine.size() ? view.rowOfLine[view.current] : -1;
    SendMessage(view.text, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void fillSources() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    SendMessage(view.source, CB_RESETCONTENT, 0, 0);
    // Index -1 appends, so the rows keep the order of m.sources and a row number can be passed to
    // chooseSongSource as it is.
    for (const lyrics::Source& source : m.sources)
        SendMessage(view.source, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(lyrics::sourceName(source).c_str()));
    if (m.sources.empty())
        SendMessage(view.source, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>("No lyric or text events"));
    // With no sources the single explanatory row is selected. A chosen index outside the sources
    // becomes -1, which leaves the box without a selection.
    const std::size_t chosen = m.sources.empty() ? 0 : m.chosen;
    SendMessage(
        view.source, CB_SETCURSEL,
        chosen < std::max<std::size_t>(m.sources.size(), 1) ? chosen : static_cast<WPARAM>(-1), 0);
}

void fillEncodings() {
    SendMessage(view.encoding, CB_RESETCONTENT, 0, 0);
    const std::string& current = lyrics::songEncoding().name;
    std::vector<std::string> names = lyrics::offeredEncodings();
    // A detected encoding the list does not offer is shown too.
    if (std::find(names.begin(), names.end(), current) == names.end()) names.push_back(current);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SendMessage(view.encoding, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(names[i].c_str()));
        if (names[i] == current) SendMessage(view.encoding, CB_SETCURSEL, i, 0);
    }
}

void fillText() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    // Redrawing is off while the rows are added, so that a long text does not flicker; the
    // InvalidateRect at the end then shows the result in one go.
    SendMessage(view.text, WM_SETREDRAW, FALSE, 0);
    SendMessage(view.text, LB_RESETCONTENT, 0, 0);
    view.rowOfLine.assign(m.lines.size(), -1);
    int rows = 0;
    for (std::size_t l = m.shownFrom(0); l < m.lines.size(); l = m.shownFrom(l + 1)) {
        // A paragraph gets an empty row before it, except at the very top. If the third of three
        // shown lines opens a paragraph, the lines land in rows 0, 1 and 3, and rowOfLine records
        // that shift.
        if (m.lines[l].paragraph && rows > 0) {
            SendMessage(view.text, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(""));
            ++rows;
        }
        SendMessage(view.text, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(shownLine(l).c_str()));
        view.rowOfLine[l] = rows++;
    }
    SendMessage(view.text, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(view.text, nullptr, TRUE);
}

// Everything shown of the song, after a load, a source or an encoding choice.
void rebuild() {
    // Noted first, so that the next tick finds the generations equal and does not rebuild again.
    view.generation = lyrics::songLyrics().generation;
    const std::string title = loadedSongTitle();
    SetWindowText(view.window,
                  (title.empty() ? std::string("Lyrics") : "Lyrics: " + title).c_str());
    fillSources();
    fillEncodings();
    fillText();
    // The order matters from here: findLines works from view.sung, and followInList needs both the
    // current line and the rows that fillText recorded.
    view.sung = songHeader ? lyrics::sungNow(*songHeader) : 0;
    findLines();
    followInList();
    InvalidateRect(view.window, nullptr, TRUE);
}

void tick() {
    // Checked before the position, because after a change of lyrics the indexes in view belong to
    // the old lines.
    if (lyrics::songLyrics().generation != view.generation) {
        rebuild();
        return;
    }
    const std::size_t sung = songHeader ? lyrics::sungNow(*songHeader) : 0;
    // Most ticks at this rate would find nothing new; leaving here avoids needless repainting.
    if (sung == view.sung) return;
    const std::size_t before = view.current;
    view.sung = sung;
    findLines();
    // The selection moves only when the line changes, so within a line the user can scroll the
    // list without being pulled back at each syllable.
    if (view.current != before) followInList();
    const RECT rows = linesRect(view.window);
    InvalidateRect(view.window, &rows, TRUE);
}

void layout(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = client.right;
    // The source box takes what the other controls leave, between 120 and 300 pixels: a client
    // width of 500 gives 200. The buttons then end at 200 + 252 = 452.
    const int sourceWidth = std::max(120, std::min(300, w - 300));
    // The height given to a drop-down box includes its opened list, hence 200 here although the
    // closed box is far lower.
    MoveWindow(view.source, kMargin, kRowTop, sourceWidth, 200, TRUE);
    const int encodingLeft = kMargin + sourceWidth + 8;
    MoveWindow(view.encoding, encodingLeft, kRowTop, 150, 300, TRUE);
    MoveWindow(GetDlgItem(hwnd, ID_LYRICS_SMALLER), encodingLeft + 158, kRowTop, 36, kRowHeight,
               TRUE);
    MoveWindow(GetDlgItem(hwnd, ID_LYRICS_LARGER), encodingLeft + 198, kRowTop, 36, kRowHeight,
               TRUE);
    // The list starts below the large rows, so its top depends on the font size and layout must
    // run again whenever that changes.
    const int listTop = linesRect(hwnd).bottom;
    MoveWindow(view.text, kMargin, listTop, std::max(0, w - 2 * kMargin),
               std::max(0, static_cast<int>(client.bottom) - listTop - kMargin), TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// One line at `y`, syllable by syllable: the first `sungSyllables` in the
// sung colour. A line wider than the window is drawn in a smaller font, so
// that nothing of it is cut.
void drawLine(HDC hdc, std::size_t line, int y, int width, std::size_t sungSyllables,
              COLORREF colour) {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    // Callers pass the number of lines to mean no line; nothing is drawn then.
    if (line >= m.lines.size()) return;
    const lyrics::Line& l = m.lines[line];
    std::vector<std::string> pieces;
    // Each syllable is cleaned and kept apart, since the colour can change between any two of
    // them.
    for (std::size_t i = 0; i < l.count; ++i)
        pieces.push_back(lyrics::withoutControls(lyrics::shownText(m.syllables[l.first + i].text)));
    int size = view.fontSize;
    HFONT font = makeFont(size, FW_BOLD);
    HGDIOBJ old = SelectObject(hdc, font);
    auto measure = [&] {
        int total = 0;
        for (const std::string& p : pieces) {
            SIZE extent{};
            GetTextExtentPoint(hdc, p.c_str(), static_cast<int>(p.size()), &extent);
            total += extent.cx;
        }
        return total;
    };
    int total = measure();
    const int room = width - 2 * kMargin;
    if (total > room && total > 0) {
        // Scaled by the ratio of room to width: size 36 with 700 pixels of room and a line of 1000
        // gives 25. It does not go below 8.
        size = std::max(8, size * room / total);
        // The old font goes back into the device context first, because a font must not be deleted
        // while it is selected.
        SelectObject(hdc, old);
        DeleteObject(font);
        font = makeFont(size, FW_BOLD);
        old = SelectObject(hdc, font);
        // Measured again, as the centring below needs the width in the new font.
        total = measure();
    }
    int x = std::max(kMargin, (width - total) / 2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SetTextColor(hdc, i < sungSyllables ? kLyricsSungColour : colour);
        const std::string& p = pieces[i];
        TextOut(hdc, x, y, p.c_str(), static_cast<int>(p.size()));
        SIZE extent{};
        GetTextExtentPoint(hdc, p.c_str(), static_cast<int>(p.size()), &extent);
        x += extent.cx;
    }
    SelectObject(hdc, old);
    DeleteObject(font);
}

void drawText(HDC hdc, const std::string& text, int x, int y, int size, int weight,
              COLORREF colour) {
    HFONT font = makeFont(size, weight);
    HGDIOBJ old = SelectObject(hdc, font);
    SetTextColor(hdc, colour);
    TextOut(hdc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(hdc, old);
    DeleteObject(font);
}

// The words under the title when there is something to say.
std::string noteText() {
    const lyrics::Lyrics& m = lyrics::songLyrics();
    if (!songHeader || !songHeader->eventList) return "No song loaded.";
    if (m.empty())
        return m.sources.empty() ? "This song has no lyrics."
                                 : "This song has no lyrics; its texts can be chosen above.";
    // Reached only when there are lyrics to show, so the hint about the encoding does not hide the
    // more basic messages above.
    if (lyrics::songEncoding().from == lyrics::EncodingFrom::fallback)
        return "The text's encoding was not recognised: shown as Windows-1252. Choose its "
               "encoding above.";
    return {};
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    // Text is drawn without a background of its own; the window's brush has already erased what
    // was there.
    SetBkMode(hdc, TRANSPARENT);
    drawText(hdc, lyrics::withoutControls(loadedSongTitle()), kMargin, kTitleTop, kTitleSize,
             FW_BOLD, kUnsung);
    drawText(hdc, noteText(), kMargin, kNoteTop, kNoteSize, FW_NORMAL, kNote);
    const lyrics::Lyrics& m = lyrics::songLyrics();
    if (view.current < m.lines.size()) {
        const lyrics::Line& line = m.lines[view.current];
        // Turns the song-wide count into one for this line. For a line with first 10 and count 4,
        // a count of 12 gives 2 and a count of 20 gives 4. The comparison comes first because the
        // subtraction is unsigned and would wrap.
        const std::size_t sungHere =
            view.sung > line.first ? std::min(view.sung - line.first, line.count) : 0;
        drawLine(hdc, view.current, kLinesTop, client.right, sungHere, kUnsung);
        drawLine(hdc, view.next, kLinesTop + lineHeightFor(view.fontSize), client.right, 0,
                 kNextLine);
    }
    EndPaint(hwnd, &ps);
}

// Writes the state from the live window, so it has to run before DestroyWindow. A minimised window
// leaves the saved place untouched, and a maximised one saves the rectangle it would be restored
// to.
void saveState(bool shown) {
    std::vector<std::pair<std::string, std::string>> keys{{"Shown", shown ? "1" : "0"}};
    if (view.window && !IsIconic(view.window)) {
        RECT outer{};
        GetWindowRect(view.window, &outer);
        WINDOWPLACEMENT placement{};
        if (IsZoomed(view.window) && GetWindowPlacement(view.window, &placement))
            outer = placement.rcNormalPosition;
        keys.emplace_back("x", std::to_string(outer.left));
        keys.emplace_back("y", std::to_string(outer.top));
        keys.emplace_back("w", std::to_string(outer.right - outer.left));
        keys.emplace_back("h", std::to_string(outer.bottom - outer.top));
    }
    keys.emplace_back("FontSize", std::to_string(view.fontSize));
    writeProfileKeys(std::move(keys));
}

void changeFontSize(HWND hwnd, int step) {
    // At either limit the size stays put: 120 plus a step of 4 is still 120.
    view.fontSize = std::clamp(view.fontSize + step, kSmallestFont, kLargestFont);
    writeProfileKeys({{"FontSize", std::to_string(view.fontSize)}});
    layout(hwnd);
}

// A control's notification: its id in wParam, its code in the high word of
// lParam.
void command(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(static_cast<std::uintptr_t>(lParam));
    switch (LOWORD(static_cast<std::uintptr_t>(wParam))) {
    case ID_LYRICS_SOURCE:
        if (code == CBN_SELCHANGE) {
            const LRESULT chosen = SendMessage(view.source, CB_GETCURSEL, 0, 0);
            // A negative index means that nothing is selected. The window is rebuilt only if the
            // choice was accepted.
            if (chosen >= 0 && lyrics::chooseSongSource(static_cast<std::size_t>(chosen)))
                rebuild();
        }
        break;
    case ID_LYRICS_ENCODING:
        if (code == CBN_SELCHANGE) {
            const LRESULT chosen = SendMessage(view.encoding, CB_GETCURSEL, 0, 0);
            char name[64] = {};
            // The length excludes the terminating null, so a name of up to 63 characters fits the
            // buffer; a longer one is ignored.
            if (chosen >= 0 && SendMessage(view.encoding, CB_GETLBTEXTLEN, chosen, 0) <
                                   static_cast<LRESULT>(sizeof name)) {
                SendMessage(view.encoding, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(name));
                lyrics::chooseEncoding(name);
                rebuild();
            }
        }
        break;
    case ID_LYRICS_SMALLER:
        changeFontSize(hwnd, -kFontStep);
        break;
    case ID_LYRICS_LARGER:
        changeFontSize(hwnd, kFontStep);
        break;
    default:
        break;
    }
}

HWND child(HWND parent, const char* cls, const char* text, DWORD style, int id) {
    // The size is provisional, since layout places every control. For a child window the menu
    // argument carries the control's id.
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                        static_cast<std::uintptr_t>(id), nullptr);
}

// Runs inside CreateWindow. The controls must exist before layout moves them and rebuild fills
// them, and the timer starts last, when view is complete.
void create(HWND hwnd) {
    view.window = hwnd;
    view.source = child(hwnd, "combobox", "", WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                        ID_LYRICS_SOURCE);
    view.encoding = child(hwnd, "combobox", "", WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                          ID_LYRICS_ENCODING);
    child(hwnd, "button", "A-", BS_PUSHBUTTON, ID_LYRICS_SMALLER);
    child(hwnd, "button", "A+", BS_PUSHBUTTON, ID_LYRICS_LARGER);
    view.text = child(hwnd, "listbox", "", WS_BORDER | WS_VSCROLL | LBS_HASSTRINGS, ID_LYRICS_TEXT);
    view.listFont = makeFont(kListFontSize, FW_NORMAL);
    SendMessage(view.text, WM_SETFONT, reinterpret_cast<WPARAM>(view.listFont), FALSE);
    layout(hwnd);
    rebuild();
    SetTimer(hwnd, TIMER_LYRICS, kFrameMs, nullptr);
}

void destroyed(HWND hwnd) {
    KillTimer(hwnd, TIMER_LYRICS);
    if (view.listFont) DeleteObject(view.listFont);
    // Clearing the handles marks the window as closed, so open may create it again.
    view = View{};
}

LRESULT CALLBACK LyricsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        create(hwnd);
        return 0;
    case WM_SIZE:
        layout(hwnd);
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_TIMER:
        if (wParam == TIMER_LYRICS) tick();
        return 0;
    case WM_COMMAND:
        command(hwnd, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) toggleLyricsWindow(mainWindow);
        return 0;
    case WM_CLOSE:
        // The window exists here, so the toggle takes its closing path: the state is saved, the
        // window destroyed and the menu mark removed. Escape does the same.
        toggleLyricsWindow(mainWindow);
        return 0;
    case WM_DESTROY:
        destroyed(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

bool registerClass() {
    WNDCLASS wc{};
    // Any change of size repaints the whole window, which the centred lines need.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LyricsProc;
    wc.hInstance = appInstance;
    wc.hIcon = LoadIcon(appInstance, "Quarn");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(kBackground);
    wc.lpszClassName = kClass;
    return RegisterClass(&wc) != 0;
}

void open(HWND owner) {
    // Registration is tried once per run, at the first opening; if it fails, later calls return
    // without a window.
    static const bool registered = registerClass();
    if (!registered || view.window) return;
    // Read before CreateWindow, because WM_CREATE already lays out the rows with this size.
    view.fontSize =
        std::clamp(profileInt("FontSize", kDefaultFontSize), kSmallestFont, kLargestFont);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    int w = std::max(240, profileInt("w", kDefaultPlace.w));
    int h = std::max(200, profileInt("h", kDefaultPlace.h));
    // The size is limited to the screen first, so that the upper bounds screenW - w and screenH -
    // h used below cannot be negative. A saved x of 1500 with width 720 on a 1024 pixel screen
    // becomes 304.
    if (screenW > 0) w = std::min(w, screenW);
    if (screenH > 0) h = std::min(h, screenH);
    int x = profileInt("x", kDefaultPlace.x);
    int y = profileInt("y", kDefaultPlace.y);
    // A place saved on a larger screen would open the window out of view.
    if (screenW > 0) x = std::clamp(x, 0, screenW - w);
    if (screenH > 0) y = std::clamp(y, 0, screenH - h);
    HWND hwnd = CreateWindow(kClass, "Lyrics", WS_OVERLAPPEDWINDOW, x, y, w, h, owner, 0, nullptr);
    if (!hwnd) return;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    checkMenu(true);
}

} // namespace

void toggleLyricsWindow(HWND owner) {
    if (!view.window) {
        open(owner);
        // Saved only if the window really opened; a failed attempt leaves the profile as it was.
        if (view.window) saveState(true);
        return;
    }
    saveState(false);
    DestroyWindow(view.window);
    checkMenu(false);
}

void restoreLyricsWindow(HWND owner) {
    // A profile without the key counts as not shown.
    if (profileInt("Shown", 0) != 0) open(owner);
}

void closeLyricsWindowWithOwner() {
    if (!view.window) return;
    // Unlike a close by the user, this records the window as shown, so that restoreLyricsWindow
    // opens it again.
    saveState(true);
    DestroyWindow(view.window);
}

HWND lyricsWindowHandle() {
    return view.window;
}

// While the window is closed all three values are 0, the defaults of view.
LyricsShown lyricsShown() {
    return {view.sung, view.current, view.next};
}
