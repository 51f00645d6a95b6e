// The program's pictures, drawn here pixel by pixel in the 16 colours of the
// classic palette: the four animation frames (a swinging metronome) and the
// program icon (a quaver).
#include "resources/quarn_resources.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kMaroon = 0xFF800000;
constexpr std::uint32_t kNavy = 0xFF000080;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kSilver = 0xFFC0C0C0; // the main window's background
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class Canvas {
  public:
    Canvas(int width, int height, std::uint32_t fill)
        : picture_{width, height, std::vector<std::uint32_t>(width * height, fill)} {}

    void set(int x, int y, std::uint32_t colour) {
        if (x >= 0 && y >= 0 && x < picture_.width && y < picture_.height)
            picture_.pixels[y * picture_.width + x] = colour;
    }
    void fillRect(int left, int top, int right, int bottom, std::uint32_t colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                set(x, y, colour);
    }
    // A thick line from (x0, y0) to (x1, y1), `thickness` pixels across.
    void line(double x0, double y0, double x1, double y1, double thickness, std::uint32_t colour) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = static_cast<int>(length * 4) + 1;
        const double r = thickness / 2;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r, colour);
        }
    }
    // Every pixel whose centre lies within `r` of (cx, cy), or `rx` by `ry`.
    void disc(double cx, double cy, double r, std::uint32_t colour) {
        ellipse(cx, cy, r, r, colour);
    }
    void ellipse(double cx, double cy, double rx, double ry, std::uint32_t colour) {
        for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
            for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) set(x, y, colour);
            }
    }
    Picture take() { return std::move(picture_); }

  private:
    Picture picture_;
};

// Fills the rows of a trapezoid, `topHalf` wide each side of `centre` at `top`
// and `bottomHalf` at `bottom`.
void trapezoid(Canvas& c, double centre, int top, int bottom, double topHalf, double bottomHalf,
               std::uint32_t colour) {
    for (int y = top; y <= bottom; ++y) {
        const double half = topHalf + (bottomHalf - topHalf) * (y - top) / (bottom - top);
        c.fillRect(static_cast<int>(std::lround(centre - half)), y,
                   static_cast<int>(std::lround(centre + half)), y + 1, colour);
    }
}

} // namespace

Picture animationFrame(int frame) {
    // The arm's angle from upright, in degrees: out to the left, back through
    // the middle, out to the right and back, so that the frames loop smoothly.
    static constexpr double kAngles[kAnimationFrames] = {-22, -3, 22, 3};
    const double angle =
        kAngles[((frame % kAnimationFrames) + kAnimationFrames) % kAnimationFrames] *
        std::numbers::pi / 180;
    Canvas c(kFrameSize, kFrameSize, kSilver);
    const double centre = 18;
    // Base, body with its outline, and the white face with the scale.
    c.fillRect(5, 31, 31, 34, kGrey);
    c.fillRect(5, 33, 31, 34, kBlack);
    trapezoid(c, centre, 3, 31, 4, 12, kBlack);
    trapezoid(c, centre, 4, 30, 3, 11, kMaroon);
    trapezoid(c, centre, 7, 27, 2, 8, kWhite);
    for (int y = 9; y <= 24; y += 3)
        c.fillRect(17, y, 19, y + 1, kGrey);
    // The arm from its pivot low on the face, with the sliding weight.
    const double pivotX = centre, pivotY = 27;
    const double tipX = pivotX + 24 * std::sin(angle), tipY = pivotY - 24 * std::cos(angle);
    c.line(pivotX, pivotY, tipX, tipY, 1.6, kBlack);
    const double weightX = pivotX + 15 * std::sin(angle), weightY = pivotY - 15 * std::cos(angle);
    c.disc(weightX, weightY, 2.4, kRed);
    c.disc(pivotX, pivotY, 1.6, kBlack);
    // The tick at each end of the swing.
    if (std::abs(angle) > 0.2) c.disc(tipX + (angle > 0 ? 3 : -3), tipY - 1, 1.2, kYellow);
    return c.take();
}

Picture quarnIcon() {
    constexpr int kSize = 32;
    Canvas c(kSize, kSize, kTransparent);
    // A blue tile with cut corners.
    for (int y = 0; y < kSize; ++y) {
        const int inset = y < 3 ? 3 - y : (y > kSize - 4 ? y - (kSize - 4) : 0);
        c.fillRect(inset, y, kSize - inset, y + 1, kNavy);
    }
    // The quaver: a slanted head, the stem and the flag.
    c.ellipse(12.5, 23.5, 5.2, 3.6, kWhite);
    c.line(17, 23, 17, 5, 2.2, kWhite);
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        c.disc(17.5 + 7 * t, 6 + 5 * t + 4 * t * t, 1.3, kWhite);
    }
    return c.take();
}

Picture quarnPicture() {
    constexpr int kWidth = kPictureWidth, kHeight = kPictureHeight;
    constexpr std::uint32_t kTeal = 0xFF008080;
    constexpr std::uint32_t kBlue = 0xFF0000FF;
    Canvas c(kWidth, kHeight, kSilver);
    // A navy panel with a grey shadow and a black outline.
    c.fillRect(4, 4, kWidth, kHeight, kGrey);
    c.fillRect(0, 0, kWidth - 4, kHeight - 4, kBlack);
    c.fillRect(1, 1, kWidth - 5, kHeight - 5, kNavy);
    // The staff: five white lines, and a treble-like clef of two loops.
    constexpr int kStaffTop = 14, kGap = 9, kStaffLeft = 10, kStaffRight = kWidth - 15;
    for (int i = 0; i < 5; ++i)
        c.fillRect(kStaffLeft, kStaffTop + i * kGap, kStaffRight, kStaffTop + i * kGap + 1, kWhite);
    c.line(24, kStaffTop - 6, 24, kStaffTop + 4 * kGap + 8, 2, kYellow);
    c.ellipse(24, kStaffTop + 3 * kGap, 7, 6, kYellow);
    c.ellipse(24, kStaffTop + 3 * kGap, 4.5, 3.5, kNavy);
    c.ellipse(24, kStaffTop + kGap, 5, 5, kYellow);
    c.ellipse(24, kStaffTop + kGap, 2.5, 2.5, kNavy);
    // A rising run of quavers, heads on lines and spaces, stems up.
    for (int i = 0; i < 8; ++i) {
        const double x = 50 + i * 25;
        const double y = kStaffTop + 4 * kGap - i * kGap / 2.0;
        const std::uint32_t colour = i % 4 == 3 ? kRed : kWhite;
        c.ellipse(x, y, 5, 3.6, colour);
        // Stems go up from the lower half of the staff and down from the upper.
        const double stemX = y > kStaffTop + 2 * kGap ? x + 4.5 : x - 4.5;
        const double dir = y > kStaffTop + 2 * kGap ? -1 : 1;
        c.line(stemX, y + dir, stemX, y + 24 * dir, 1.6, colour);
        for (int k = 0; k <= 6; ++k) {
            const double t = k / 6.0;
            c.disc(stemX + 0.3 + 5 * t, y + (24 - 6 * t - 3 * t * t) * dir, 1.0, colour);
        }
    }
    // The keyboard: white keys with black keys between, a teal rail above.
    constexpr int kKeysTop = 70, kKeysBottom = kHeight - 10, kKeyWidth = 11;
    c.fillRect(kStaffLeft - 2, kKeysTop - 4, kStaffRight + 2, kKeysTop, kTeal);
    const int keys = (kStaffRight - kStaffLeft) / kKeyWidth;
    const int left = kStaffLeft + ((kStaffRight - kStaffLeft) - keys * kKeyWidth) / 2;
    c.fillRect(left, kKeysTop, left + keys * kKeyWidth + 1, kKeysBottom, kBlack);
    for (int k = 0; k < keys; ++k)
        c.fillRect(left + k * kKeyWidth + 1, kKeysTop, left + (k + 1) * kKeyWidth, kKeysBottom - 1,
                   k == 16 ? kBlue : kWhite);
    // Black keys after C, D, F, G and A of each octave.
    static constexpr bool kBlackAfter[7] = {true, true, false, true, true, true, false};
    for (int k = 0; k + 1 < keys; ++k)
        if (kBlackAfter[k % 7]) {
            const int x = left + (k + 1) * kKeyWidth - 3;
            c.fillRect(x, kKeysTop, x + 7, kKeysTop + 28, kBlack);
        }
    return c.take();
}
