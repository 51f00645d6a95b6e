// Fonts, text metrics and text output.
#include "platform/gdi/text.h"

#include "platform/gdi/font_map.h"
#include "platform/gdi/gdi_state.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace platform::gdi::detail;

namespace {

// The context's font (the system font when it has none of its own).
const Font* FontOf(State& s, const Dc& dc) {
    // A selected font cannot be deleted, so a handle stored in the context still finds its font
    // here.
    return s.find<Font>(dc.font ? dc.font : ToHandle<HGDIOBJ>(s.stock(SYSTEM_FONT)));
}

bool ValidCount(const char* text, int count) {
    // A count of -1 needs a text, 0 accepts a null one, and anything below -1 is refused.
    return count == -1 ? text != nullptr : count >= 0 && (count == 0 || text != nullptr);
}

} // namespace

// The font counts against the object capacity and belongs to the caller, who frees it with
// DeleteObject; compare SharedFont.
HFONT CreateFontIndirect(const LOGFONT* log) {
    if (!log) return nullptr;
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    return ToHandle<HFONT>(s.insert(MakeFont(*log)));
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
    if (!metrics) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        const Font* font = FontOf(GdiState(), dc);
        if (!font) return FALSE;
        *metrics = font->metrics;
        return TRUE;
    });
}

BOOL GetTextExtentPoint(HDC hdc, const char* text, int count, SIZE* size) {
    if (!size || !ValidCount(text, count)) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        const Font* font = FontOf(GdiState(), dc);
        if (!font) return FALSE;
        size->cx = QFontMetrics(font->qfont).horizontalAdvance(DecodeText(text, count));
        // The height is the font's cell height whatever the text, so an empty string still
        // measures one line high.
        size->cy = font->metrics.tmHeight;
        return TRUE;
    });
}

DWORD GetTextExtent(HDC hdc, const char* text, int count) {
    SIZE size{};
    if (!GetTextExtentPoint(hdc, text, count, &size)) return 0;
    // Width in the low word, height in the high word: 300 by 16 gives 0x0010012C. Each is cut to
    // 16 bits, and 0 means failure.
    return static_cast<DWORD>(static_cast<WORD>(size.cx)) |
           (static_cast<DWORD>(static_cast<WORD>(size.cy)) << 16);
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
    if (!ValidCount(text, count)) return FALSE;
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        State& s = GdiState();
        const Font* font = FontOf(s, dc);
        if (!font) return FALSE;
        QImage* image = TargetOf(dc);
        // Having no image to draw into, as with a screen context or an empty window, counts as
        // success.
        if (!image) return TRUE;
        const QRect clip = ClipOf(dc, *image);
        const QString shown = DecodeText(text, count);
        const QFontMetrics fm(font->qfont);
        const QRect cell(x, y, fm.horizontalAdvance(shown), font->metrics.tmHeight);
        QPainter p(image);
        p.setClipRect(clip);
        // The background goes down before the glyphs, or it would cover them. In transparent mode
        // the old pixels stay.
        if (dc.bkMode == OPAQUE) p.fillRect(cell, ToQColor(dc.bkColor));
        p.setFont(font->qfont);
        p.setPen(ToQColor(dc.textColor));
        // Qt places text by its baseline while y is the top of the cell, so the ascent is added: y
        // 10 with ascent 12 draws at 22.
        p.drawText(QPoint(x, y + font->metrics.tmAscent), shown);
        // Glyphs such as slanted ones can reach outside the cell, so the change covers both
        // rectangles, cut to what the clip let through.
        const QRect ink = fm.boundingRect(shown).translated(x, y + font->metrics.tmAscent);
        NoteChange(dc, (cell | ink).intersected(clip));
        return TRUE;
    });
}

// With a null buffer the result includes the terminator, otherwise it does not. For a 9-letter
// name, null gives 10, while size 5 copies 4 letters and returns 4.
int GetTextFace(HDC hdc, int size, char* face) {
    return WithDc(hdc, 0, [&](Dc& dc) {
        const Font* font = FontOf(GdiState(), dc);
        if (!font) return 0;
        if (!face) return static_cast<int>(font->face.size()) + 1;
        // Without this, size - 1 could turn negative and become a huge unsigned length.
        if (size <= 0) return 0;
        const std::size_t n = std::min(font->face.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(face, font->face.data(), n);
        face[n] = '\0';
        return static_cast<int>(n);
    });
}

namespace platform::gdi {

HFONT SharedFont(const LOGFONT* log) {
    if (!log) return nullptr;
    LOGFONT key = *log;
    const std::size_t length = strnlen(key.lfFaceName, LF_FACESIZE);
    // Bytes behind the name's end may hold anything; clearing them and lowering the case lets
    // equal requests produce the same key.
    std::memset(key.lfFaceName + length, 0, LF_FACESIZE - length);
    for (std::size_t i = 0; i < length; ++i)
        key.lfFaceName[i] =
            static_cast<char>(std::tolower(static_cast<unsigned char>(key.lfFaceName[i])));
    const std::string bytes(reinterpret_cast<const char*>(&key), sizeof key);
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    if (auto it = s.sharedFonts.find(bytes); it != s.sharedFonts.end())
        return ToHandle<HFONT>(it->second);
    // Made permanent so that DeleteObject cannot invalidate the handle kept in the map. A failed
    // insert is not remembered, so a later call can try again.
    const std::uintptr_t handle = s.insert(MakeFont(*log), true);
    if (handle) s.sharedFonts.emplace(bytes, handle);
    return ToHandle<HFONT>(handle);
}

// A null font means the system font; a bad handle gives 0 by 0.
SIZE DialogBaseUnits(HFONT font) {
    State& s = GdiState();
    std::lock_guard lock(s.lock);
    const Font* f = s.find<Font>(font ? font : ToHandle<HGDIOBJ>(s.stock(SYSTEM_FONT)));
    return f ? f->baseUnits : SIZE{0, 0};
}

} // namespace platform::gdi
