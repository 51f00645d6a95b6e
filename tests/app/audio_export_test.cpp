// Audio export: renders into each format, read back with libsndfile; the
// user's track settings reach the render; Cancel leaves no file.
#include "app/audio_export.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sndfile.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
const char* const kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One note of a beat (500 ms at 120 BPM) on channel 1, format 0.
const std::vector<std::uint8_t> kOneNote = {
    'M', 'T', 'h', 'd', 0,  0, 0,    6,  0,   0,  0,    1,  0, 96, 'M',  'T',  'r',
    'k', 0,   0,   0,   12, 0, 0x90, 60, 100, 96, 0x80, 60, 0, 0,  0xFF, 0x2F, 0};

// The zeros stay when a file cannot be opened; format 0 equals none of the expected formats.
struct Read {
    int format = 0;
    int channels = 0;
    int rate = 0;
    sf_count_t frames = 0;
    int peak = 0;
};

Read readBack(const fs::path& path) {
    SF_INFO info{};
    // libsndfile wants the format field to be 0 when it opens a file for reading, hence the zeroed
    // info.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Read read;
    if (!file) return read;
    // The mask drops the sample encoding and keeps the container type, which is what the cases
    // compare.
    read = {info.format & SF_FORMAT_TYPEMASK, info.channels, info.samplerate, info.frames, 0};
    // sf_readf_short counts in frames, but the buffer holds single samples: one second of stereo
    // at 44100 needs 88200 shorts.
    std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    for (short s : samples)
        read.peak = std::max(read.peak, std::abs(int{s}));
    return read;
}

class AudioExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The render needs a real sound font. GTEST_SKIP returns from SetUp, and the test's body
        // is then not run.
        if (::access(kTimGM, R_OK) != 0) GTEST_SKIP() << kTimGM << " is not installed";
        sound_.soundFont = kTimGM;
        song_ = folder_ / "one.mid";
        testsupport::writeFile(song_, kOneNote);
    }

    // Runs the export to its end (within a generous bound).
    static void finish(AudioExport& e) {
        // poll is called every 10 ms until it gives false, at most 6000 times, so about a minute.
        // An export still running after that fails the check below instead of hanging the test.
        for (int i = 0; i < 6000 && e.poll(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(e.running());
    }

    testsupport::TempDir folder_{"quarn-export"};
    platform::DeviceSettings sound_;
    std::string song_;
};

TEST_F(AudioExportTest, EachFormatIsWrittenAndReadsBack) {
    const struct {
        const char* name;
        int format;
    } cases[] = {
        {"out.wav", SF_FORMAT_WAV}, {"out.flac", SF_FORMAT_FLAC}, {"out.ogg", SF_FORMAT_OGG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioExport e;
        // A job is the song, the file to write and the track settings; the empty braces leave the
        // tracks as they are.
        ASSERT_TRUE(e.start({{song_, folder_ / c.name, {}}}, sound_)) << e.failure();
        finish(e);
        EXPECT_EQ(e.failure(), "");
        const Read read = readBack(folder_ / c.name);
        EXPECT_EQ(read.format, c.format);
        EXPECT_EQ(read.channels, 2);
        EXPECT_EQ(read.rate, 44100);
        // The note's half second and the tail that lets it ring out.
        EXPECT_GT(read.frames, 44100 / 2);
        EXPECT_LT(read.frames, 44100 * 10);
        // Full scale is 32768, so a peak above 1000 means the note is heard and the file is not
        // just silence of the right length.
        EXPECT_GT(read.peak, 1000);
    }
}

TEST_F(AudioExportTest, TheUsersTrackSettingsReachTheRender) {
    AudioExport e;
    ASSERT_TRUE(e.start({{song_, folder_ / "muted.wav", {"0:mute"}}}, sound_));
    finish(e);
    EXPECT_EQ(e.failure(), "");
    const Read read = readBack(folder_ / "muted.wav");
    // An unreadable file would give peak 0 and pass the next check, so the length is checked first
    // to show that something was rendered.
    EXPECT_GT(read.frames, 44100 / 2);
    EXPECT_LT(read.peak, 8) << "the muted track plays nowhere (dither only)";
}

TEST_F(AudioExportTest, CancelEndsTheRenderAndRemovesItsFile) {
    const fs::path demo = fs::path(QUARN_BIN_DIR) / "demo.mid";
    const fs::path out = folder_ / "demo.flac";
    AudioExport e;
    // Two jobs, so that the cancel has to end the whole list and not just the file being written.
    ASSERT_TRUE(e.start({{demo, out, {}}, {demo, folder_ / "second.flac", {}}}, sound_));
    // Waits for the first file to appear, for up to about a minute, so that cancel meets a render
    // that has begun and has a file to remove.
    for (int i = 0; i < 6000 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e.cancel();
    // Checked with no poll in between: the export has ended by the time cancel returns.
    EXPECT_FALSE(e.running());
    EXPECT_FALSE(e.poll());
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(folder_ / "second.flac"));
}

} // namespace
