// Fonts: the old face names map to the installed families (through
// fontconfig, which Qt asks), heights are pixels, and every metric is the
// real font's.
#include "platform/gdi/font_map.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace platform::gdi::detail {

namespace {

// Turns a LOGFONT into a Qt font with Windows-style metrics, supplies the LOGFONTs of the stock
// fonts and decodes text bytes. MakeFont picks the family, then searches for a pixel size, since
// the fit depends on the family, then sets weight, style and stretch, and measures the finished
// font last. The old face names are sorted into three generic kinds, so their look depends on the
// installed fonts. StockFontLog only fills in the request; its result still has to go through
// MakeFont.
enum class Generic { Sans, Serif, Mono };

constexpr int kMaxPixels = 1024;
// Used for a height of 0 and for the System stock font.
constexpr int kDefaultCellHeight = 16;

// Names in these tables must be lower case, because ChooseFamily lowers the requested face before
// it looks for an exact match.
constexpr std::string_view kSansFaces[] = {"ms sans serif",  "helv",   "helvetica",
                                           "system",         "arial",  "ms shell dlg",
                                           "ms shell dlg 2", "tahoma", "microsoft sans serif"};
constexpr std::string_view kSerifFaces[] = {"tms rmn", "times", "times new roman", "ms serif"};
constexpr std::string_view kMonoFaces[] = {"courier", "courier new", "terminal", "fixedsys"};

template <std::size_t N> bool Listed(const std::string_view (&faces)[N], const std::string& face) {
    return std::find(std::begin(faces), std::end(faces), face) != std::end(faces);
}

// The low two bits hold the pitch and the high four the family. Fixed pitch is tested first, so
// FIXED_PITCH with FF_ROMAN gives Mono.
Generic GenericOf(BYTE pitchAndFamily) {
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return Generic::Mono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return Generic::Serif;
    return Generic::Sans;
}

// Sets a generic family name, and a style hint that guides Qt's choice if that name finds no
// match.
void ApplyGeneric(QFont& font, Generic generic) {
    switch (generic) {
    case Generic::Sans:
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        break;
    case Generic::Serif:
        font.setFamily(QStringLiteral("Serif"));
        font.setStyleHint(QFont::Serif);
        break;
    case Generic::Mono:
        font.setFamily(QStringLiteral("Monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        break;
    }
}

// Picks the family: a known old face by its kind, another face when it is
// installed, else the kind the pitch and family bits ask for.
BYTE ChooseFamily(QFont& font, const LOGFONT& log) {
    // A face name that fills the whole array has no terminating zero, so the length is bounded by
    // LF_FACESIZE.
    const std::size_t length = strnlen(log.lfFaceName, LF_FACESIZE);
    std::string face(log.lfFaceName, length);
    std::string lower = face;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F can be in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only a fallback: a listed name overrides the bits, so "Courier" becomes Mono even when
    // FF_ROMAN is asked for.
    Generic generic = GenericOf(log.lfPitchAndFamily);
    if (Listed(kSansFaces, lower))
        generic = Generic::Sans;
    else if (Listed(kSerifFaces, lower))
        generic = Generic::Serif;
    else if (Listed(kMonoFaces, lower))
        generic = Generic::Mono;
    else if (!face.empty() && QFontDatabase::hasFamily(QString::fromLatin1(face))) {
        // The face exists under its own name and its kind isn't known here, so the caller's family
        // bits are returned unchanged.
        font.setFamily(QString::fromLatin1(face));
        return log.lfPitchAndFamily & 0xF0;
    }
    ApplyGeneric(font, generic);
    // Reports the family actually chosen, which may differ from the one in the request.
    switch (generic) {
    case Generic::Serif:
        return FF_ROMAN;
    case Generic::Mono:
        return FF_MODERN;
    case Generic::Sans:
        break;
    }
    return FF_SWISS;
}

// Ascent plus descent, the same sum MakeFont stores as tmHeight; line spacing is left out.
int CellHeight(const QFont& font) {
    QFontMetrics fm(font);
    return fm.ascent() + fm.descent();
}

// A positive height is the cell height: the largest pixel size whose cell
// fits in it.
void ApplyHeight(QFont& font, LONG height) {
    // A negative height gives the character size directly, without the cell: -11 means 11 pixels.
    if (height < 0) {
        font.setPixelSize(std::clamp<int>(-height, 1, kMaxPixels));
        return;
    }
    const int cell = std::clamp<int>(height == 0 ? kDefaultCellHeight : height, 1, kMaxPixels);
    int pixels = cell;
    font.setPixelSize(pixels);
    const int first = CellHeight(font);
    if (first > cell) {
        // A proportional first guess saves steps: for a cell of 16 where size 16 measures 19, it
        // tries 16 * 16 / 19 = 13.
        pixels = std::max(1, pixels * cell / first);
        font.setPixelSize(pixels);
    }
    // Font heights don't scale evenly, so the guess is first lowered until it fits, then raised
    // for as long as the next size still fits.
    while (pixels > 1 && CellHeight(font) > cell)
        font.setPixelSize(--pixels);
    while (pixels < kMaxPixels) {
        font.setPixelSize(pixels + 1);
        if (CellHeight(font) > cell) break;
        ++pixels;
    }
    // The loop above may stop with the size that was too large still set, so the last fitting one
    // is put back.
    font.setPixelSize(pixels);
}

constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

Font MakeFont(const LOGFONT& log) {
    // Must come first: Qt needs an application object before fonts can be looked up or measured.
    EnsureApplication();
    Font result;
    result.log = log;
    QFont& font = result.qfont;
    const BYTE family = ChooseFamily(font, log);
    ApplyHeight(font, log.lfHeight);
    // Zero or less means no preference and becomes normal. Qt's weights use the same 1 to 1000
    // scale, so the number is passed on as it is.
    const int weight = log.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(log.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(log.lfItalic != 0);
    font.setUnderline(log.lfUnderline != 0);
    font.setStrikeOut(log.lfStrikeOut != 0);
    if (log.lfQuality == NONANTIALIASED_QUALITY) font.setStyleStrategy(QFont::NoAntialias);
    if (log.lfWidth > 0) {
        // Measured after the weight and italics are set, as they can change the widths. The
        // stretch is a percentage: a requested width of 12 against an average of 8 gives 150.
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0)
            font.setStretch(
                std::clamp<int>(static_cast<int>(100 * log.lfWidth / average), 1, 4000));
    }

    // Created only now because QFontMetrics describes the font as it was at construction; later
    // changes to font wouldn't show in it.
    QFontMetrics fm(font);
    QFontInfo info(font);
    TEXTMETRIC& tm = result.metrics;
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the cell beyond the pixel size: a cell of 16 with a 13-pixel font gives 3.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - info.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth =
        fm.averageCharWidth() > 0 ? fm.averageCharWidth() : fm.horizontalAdvance('x');
    tm.tmMaxCharWidth = std::max<LONG>(fm.maxWidth(), tm.tmAveCharWidth);
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = '?';
    tm.tmBreakChar = 0x20;
    tm.tmItalic = log.lfItalic ? 1 : 0;
    tm.tmUnderlined = log.lfUnderline ? 1 : 0;
    tm.tmStruckOut = log.lfStrikeOut ? 1 : 0;
    // Pitch from the glyphs themselves: fontconfig marks some monospaced
    // faces (Noto Sans Mono, spacing "dual") as not fixed.
    const bool fixedPitch = fm.horizontalAdvance('i') == fm.horizontalAdvance('m') &&
                            fm.horizontalAdvance('m') == fm.horizontalAdvance('.');
    // The flag works against its name: in tmPitchAndFamily, TMPF_FIXED_PITCH set means variable
    // pitch, so it is added when the widths differ.
    tm.tmPitchAndFamily = static_cast<BYTE>(family | (fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = log.lfCharSet;

    const int letters = fm.horizontalAdvance(QLatin1String(kLetters));
    // Average width of the 52 letters, rounded to nearest: a total of 390 gives 390 / 26 = 15,
    // then (15 + 1) / 2 = 8 for a true average of 7.5.
    result.baseUnits = SIZE{(letters / 26 + 1) / 2, tm.tmHeight};
    // The family Qt resolved to, which may differ from lfFaceName.
    result.face = info.family().toStdString();
    return result;
}

LOGFONT StockFontLog(int index) {
    // Starts all zero, so copying at most LF_FACESIZE - 1 characters leaves the name terminated.
    LOGFONT log{};
    auto set = [&log](LONG height, LONG weight, BYTE pitchAndFamily, const char* face) {
        log.lfHeight = height;
        log.lfWeight = weight;
        log.lfPitchAndFamily = pitchAndFamily;
        std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    };
    // Positive heights are cell heights; DEFAULT_GUI_FONT uses -11, a character height. An index
    // not listed gets the System font.
    switch (index) {
    case OEM_FIXED_FONT:
        set(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
        log.lfCharSet = OEM_CHARSET;
        break;
    case ANSI_FIXED_FONT:
        set(13, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
        break;
    case ANSI_VAR_FONT:
        set(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        break;
    case SYSTEM_FIXED_FONT:
        set(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
        break;
    case DEFAULT_GUI_FONT:
        set(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        break;
    default: // SYSTEM_FONT, DEVICE_DEFAULT_FONT
        set(kDefaultCellHeight, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "System");
        break;
    }
    return log;
}

QString DecodeText(const char* text, int count) {
    if (!text) return {};
    // A text ends at its first zero byte even when the count is larger, so a
    // count that is the buffer's size never reads past a shorter text.
    const qsizetype length =
        count == -1
            ? static_cast<qsizetype>(std::strlen(text))
            : static_cast<qsizetype>(strnlen(text, static_cast<std::size_t>(std::max(count, 0))));
    // The -1 case needs a terminated text. Other negative counts are raised to 0 and give an empty
    // string.
    const QByteArrayView bytes(text, length);
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call, so such text also falls through to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) return decoded;
    // Latin-1 gives every byte a character, so this can't fail: a lone 0xE9 is shown as é. One bad
    // sequence switches the whole text, not just that byte.
    return QString::fromLatin1(text, length);
}

} // namespace platform::gdi::detail
