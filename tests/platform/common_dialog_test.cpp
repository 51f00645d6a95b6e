// The file dialogs' record: what the presenter is asked, and how its answer
// arrives in the record's buffer.
#include "platform/user/common_dialog.h"
#include "platform/user/message_box.h"
#include "support/files.h"
#include "support/presenters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace pu = platform::user;
using Strings = std::vector<std::string>;

// Each label and each pattern ends in a NUL, and the literal's own closing NUL after the last one
// makes the double NUL that ends the list.
constexpr char kFilters[] = "Songs (*.mid)\0*.mid\0Lists\0*.sls;*.txt\0";

// The record holds raw pointers to this object's buffer and title, so a copy would still point at
// the original's; each test builds its Dialog in place.
struct Dialog {
    // The 0x7f fill makes every NUL that text() meets beyond the first byte one that a test or the
    // dialog code wrote, not one left from initialization.
    explicit Dialog(DWORD size = 4096, DWORD flags = 0) : buffer(size, '\x7f') {
        record.lpstrFile = buffer.data();
        record.nMaxFile = size;
        record.lpstrFilter = kFilters;
        // The record counts filters from 1 while the request counts from 0, so this 2 (Lists)
        // reaches the presenter as 1.
        record.nFilterIndex = 2;
        record.Flags = flags;
        record.lpstrInitialDir = "/start";
        record.lpstrFileTitle = title;
        record.nMaxFileTitle = sizeof title;
        // An empty string means no starting path; without it the fill bytes would stand where a
        // path is read from.
        buffer[0] = '\0';
    }
    // The buffer's text up to the first double NUL, NULs shown as '|'.
    std::string text() const {
        std::string out;
        // Looking at pairs up to i + 1 < size keeps the loop inside the buffer even when no double
        // NUL was written. A single NUL is a separator: "/m\0a.mid\0\0" becomes "/m|a.mid".
        for (std::size_t i = 0; i + 1 < buffer.size() && !(buffer[i] == 0 && buffer[i + 1] == 0);
             ++i)
            out += buffer[i] ? buffer[i] : '|';
        return out;
    }
    std::vector<char> buffer;
    char title[16] = {};
    OPENFILENAME record{};
};

TEST(FileDialogs, TheRequestCarriesTheRecordsSettings) {
    pu::ScriptedFileDialogs dialogs;
    Dialog d(4096, OFN_ALLOWMULTISELECT);
    std::snprintf(d.buffer.data(), 64, "/lists/rock.sls");
    d.record.lpstrTitle = "Pick";
    dialogs.cancel();
    EXPECT_FALSE(GetOpenFileName(&d.record));
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel is no error";
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const pu::FileDialogRequest& r = dialogs.requests()[0];
    EXPECT_EQ(r.filters, (Strings{"Songs (*.mid)", "Lists"}));
    EXPECT_EQ(r.patterns, (Strings{"*.mid", "*.sls;*.txt"}));
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_TRUE(r.multiple);
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.title, "Pick");
    // The constructor's "/start" gives way to the folder of the path already in the buffer.
    EXPECT_EQ(r.initialDir, "/lists") << "a path in the buffer names the folder";
    EXPECT_EQ(r.initialName, "rock.sls");
}

TEST(FileDialogs, TheAnswerInTheBuffer) {
    struct Case {
        const char* what;
        Strings chosen;
        DWORD flags;
        std::string text; // NULs as '|'
        // Where the first file name starts. In "/m|a b.mid" the NUL replaces the slash, so it
        // stays 3 as for "/m/a b.mid"; the root keeps its slash and the NUL follows it, giving 2.
        WORD offset;
        // The bare name goes to lpstrFileTitle for a single file only; with several it stays
        // empty.
        std::string title;
    };
    for (const Case& c : {
             Case{"one file", {"/m/a b.mid"}, OFN_ALLOWMULTISELECT, "/m/a b.mid", 3, "a b.mid"},
             Case{"several",
                  {"/m/a b.mid", "/m/c.mid"},
                  OFN_ALLOWMULTISELECT,
                  "/m|a b.mid|c.mid",
                  3,
                  ""},
             Case{"several in the root",
                  {"/a.mid", "/b.mid"},
                  OFN_ALLOWMULTISELECT,
                  "/|a.mid|b.mid",
                  2,
                  ""},
             Case{"several folders",
                  {"/m/x/a.mid", "/m/y/b.mid"},
                  OFN_ALLOWMULTISELECT,
                  "/m|x/a.mid|y/b.mid",
                  3,
                  ""},
             Case{"several without multiselect",
                  {"/m/a.mid", "/m/b.mid"},
                  0,
                  "/m/a.mid",
                  3,
                  "a.mid"},
         }) {
        pu::ScriptedFileDialogs dialogs;
        // A fresh record for each case starts at filter 2 again, so the 1 expected below must come
        // from the answer's 0.
        Dialog d(4096, c.flags);
        dialogs.answer(c.chosen, 0);
        ASSERT_TRUE(GetOpenFileName(&d.record)) << c.what;
        EXPECT_EQ(d.text(), c.text) << c.what;
        EXPECT_EQ(d.record.nFileOffset, c.offset) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
        EXPECT_EQ(d.record.nFilterIndex, 1u) << c.what << ": the filter in use";
    }
}

TEST(FileDialogs, AnAnswerTooLongForTheBufferIsAnErrorAndNoPath) {
    pu::ScriptedFileDialogs dialogs;
    Dialog d(12, OFN_ALLOWMULTISELECT);
    dialogs.answer({"/m/a.mid", "/m/b.mid"}); // "/m|a.mid|b.mid||" needs 16 bytes
    EXPECT_FALSE(GetOpenFileName(&d.record));
    // A cancel also returns false, but with error 0; this code is what tells the two apart.
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // Only the first byte was NUL beforehand, so an empty text shows that the failed call wrote a
    // second NUL after it.
    EXPECT_EQ(d.text(), "");
    dialogs.answer({"/m/a.mid"}); // 10 bytes with both NULs: fits
    EXPECT_TRUE(GetOpenFileName(&d.record));
    // The success must also clear the error left by the call before.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(d.text(), "/m/a.mid");
}

TEST(FileDialogs, SavingAddsTheExtensionAndAsksBeforeReplacing) {
    testsupport::TempDir dir("quarn-dialog");
    const std::string existing = (dir / "old.sls").string();
    testsupport::writeFile(existing, "x");
    RecordingPresenter boxes;
    pu::ScriptedFileDialogs dialogs;
    Dialog d(4096, OFN_OVERWRITEPROMPT);
    d.record.lpstrDefExt = "sls";

    dialogs.answer({(dir / "new").string()});
    ASSERT_TRUE(GetSaveFileName(&d.record));
    EXPECT_EQ(d.text(), (dir / "new.sls").string());
    EXPECT_TRUE(boxes.boxes().empty()) << "a new file is not asked about";

    // Only "old.sls" exists, so the question comes up only if the extension is added before the
    // check for an existing file.
    dialogs.answer({(dir / "old").string()}); // No: the dialog again, then cancelled
    dialogs.cancel();
    EXPECT_FALSE(GetSaveFileName(&d.record));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(existing), std::string::npos);
    EXPECT_EQ((boxes.boxes()[0].flags & MB_TYPEMASK), MB_YESNO);
    // One request for "new", one for "old", and one for the dialog shown again after the No.
    ASSERT_EQ(dialogs.requests().size(), 3u);
    // The repeated dialog starts from the refused name, extension included.
    EXPECT_EQ(dialogs.requests()[2].initialName, "old.sls");
    EXPECT_TRUE(dialogs.requests()[2].save);

    boxes.scriptAnswer(IDYES);
    dialogs.answer({existing});
    ASSERT_TRUE(GetSaveFileName(&d.record));
    EXPECT_EQ(d.text(), existing);
}

} // namespace
