// Profile files: lookups ignore case, defaults, truncation, and writes that
// replace the file atomically while keeping every other line as it was.
#include "platform/kernel/profile.h"
#include "support/files.h"
#include "support/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Exercises the profile read and write calls against real files in a temporary folder that each
// test gets for itself. Tests put down exact text, call the platform functions with the path, then
// compare the whole file byte for byte or read single keys back. Later tests add threads, forked
// writers, kills and planted files, and list the folder to see that no temporary file stays
// behind. A derived fixture does the same for the per-user win.ini and restores the environment
// variables it changes. The failure handler, the working directory and the environment belong to
// the whole process, so tests that change them put them back.
class ProfileTest : public ::testing::Test {
  protected:
    void writeText(const std::string& text) { testsupport::writeFile(path, text); }
    std::string readText() const { return testsupport::readFile(path); }
    // The fallback "?" occurs as no stored value here, so a missing key shows up plainly in a
    // comparison. Values beyond 255 characters would not fit the buffer.
    std::string get(const char* section, const char* key, const char* fallback = "?") {
        char buffer[256];
        GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, path.c_str());
        return buffer;
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no fixed order, so they are sorted to let tests
        // compare against a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declaration order matters here: folder refers to the path held by tempDir, and path is built
    // from folder, so the three must be initialised in this order.
    testsupport::TempDir tempDir{"quarn-profile"};
    const fs::path& folder = tempDir.path();
    std::string path = (folder / "quarn.ini").string();
};

TEST_F(ProfileTest, MissingFileOrKeyGivesTheDefault) {
    EXPECT_EQ(get("Config", "Delay", "2"), "2");
    // The integer read returns an unsigned value, hence the 7u.
    EXPECT_EQ(GetPrivateProfileInt("Config", "Delay", 7, path.c_str()), 7u);
    writeText("[Config]\nDelay=5\n");
    EXPECT_EQ(get("Config", "Other", "dflt"), "dflt");
    EXPECT_EQ(get("Options", "Delay", "dflt"), "dflt");
    // Starts as "junk" so that the empty string checked below proves the call wrote to the buffer:
    // a null default acts as an empty one, with result 0.
    char buffer[8] = "junk";
    EXPECT_EQ(
        GetPrivateProfileString("Config", "Other", nullptr, buffer, sizeof buffer, path.c_str()),
        0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(get("Config", "Delay", "x"), "5");
}

TEST_F(ProfileTest, NamesIgnoreCaseAndValuesAreTrimmed) {
    // Packs several irregularities into one text: spaces around names and values, a quoted value,
    // an indented key, a padded section header and a second [Config] section.
    writeText("; comment\n[Config]\nMidiOutPorts = 5  \nLastFile=\"/a b/c.mid\"\n"
              "  [ MainWindow ]  \n x=20\n[Config]\nLater=1\n");
    EXPECT_EQ(get("config", "MIDIOUTPORTS"), "5");
    // The surrounding quotes are taken off, while the space inside them stays.
    EXPECT_EQ(get("CONFIG", "lastfile"), "/a b/c.mid");
    EXPECT_EQ(get("mainwindow", "X"), "20");
    // The first section of a name is the one that counts.
    EXPECT_EQ(get("Config", "Later", "none"), "none");
}

TEST_F(ProfileTest, IntegersReadLikeTheDesktopSystemDid) {
    struct Case {
        const char* value;
        UINT expected;
    };
    // Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0.
    // Text without a leading number gives 0, not the default; only the empty value gives 99. A
    // minus sign wraps into the unsigned range: -7 becomes 4294967289.
    const Case cases[] = {
        {"42", 42},  {"-7", static_cast<UINT>(-7)}, {"12abc", 12}, {"abc", 0}, {"", 99}, {"+3", 3},
        {"  8 ", 8}, {"4294967295", 4294967295u},   {"0x10", 0},   {"-", 0},
    };
    for (const Case& c : cases) {
        writeText(std::string("[S]\nk=") + c.value + "\n");
        // The default 99 differs from every number the values could give, so a result of 99 can
        // only mean that the default was used.
        EXPECT_EQ(GetPrivateProfileInt("S", "k", 99, path.c_str()), c.expected) << c.value;
    }
}

TEST_F(ProfileTest, ValuesAreTruncatedToTheBuffer) {
    writeText("[S]\nk=abcdef\n");
    struct Case {
        int size;
        const char* expected;
        int result;
    };
    // The size counts the terminator and the result does not: size 4 holds "abc" and a zero byte
    // and returns 3, size 1 has room for the terminator alone, and size 7 is the smallest that
    // takes all of "abcdef".
    const Case cases[] = {{4, "abc", 3}, {1, "", 0}, {7, "abcdef", 6}, {100, "abcdef", 6}};
    for (const Case& c : cases) {
        char buffer[100];
        // Filled with a marker so that a byte written past the given size can be seen.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString("S", "k", "", buffer, c.size, path.c_str()), c.result);
        EXPECT_STREQ(buffer, c.expected);
        // For size 4 this looks at buffer[4], the first byte the call must not touch. Size 100 is
        // left out because buffer[100] lies outside the array.
        if (c.size < 99) {
            EXPECT_EQ(buffer[c.size], '#') << "wrote beyond the buffer";
        }
    }
    // With size 0 there is no room even for a terminator, so the byte has to keep its marker.
    char untouched = '#';
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", &untouched, 0, path.c_str()), 0);
    EXPECT_EQ(untouched, '#');
    // A default is cut by the same rule as a stored value: three bytes hold "lo" and the
    // terminator, and the result is 2.
    char defaultBuffer[3];
    EXPECT_EQ(GetPrivateProfileString("S", "none", "long default", defaultBuffer, 3, path.c_str()),
              2);
    EXPECT_STREQ(defaultBuffer, "lo");
}

TEST_F(ProfileTest, WritesChangeOnlyTheirLine) {
    // Mixes comments, a blank line, odd spacing and a last line without a line end, so that a
    // writer which rebuilt the file from parsed keys would show up in the comparison.
    const std::string original = "; Quarn settings\n"
                                 "[Config]\n"
                                 "; the ports\n"
                                 "midioutports = 3\n"
                                 "Unknown Key =  spaced  value\n"
                                 "\n"
                                 "; options follow\n"
                                 "[Options]\n"
                                 "AutoLoad=1\n"
                                 "; trailing comment without a line end";
    writeText(original);

    ASSERT_TRUE(WritePrivateProfileString("CONFIG", "MidiOutPorts", "5", path.c_str()));
    // The expected text is edited step by step along with the file, so each comparison also covers
    // the writes before it.
    std::string expected = original;
    // 16 is the length of "midioutports = 3". The rewritten line loses the spaces around the
    // equals sign but keeps the key's lower case.
    expected.replace(expected.find("midioutports = 3"), 16, "midioutports=5");
    EXPECT_EQ(readText(), expected) << "the key keeps its spelling, all else stays";

    ASSERT_TRUE(WritePrivateProfileString("Config", "Delay", "2", path.c_str()));
    // The offset of 1 steps past the line end of the "Unknown Key" line, so the new key lands
    // before the blank line and not after it.
    expected.insert(expected.find("\n\n; options") + 1, "Delay=2\n");
    EXPECT_EQ(readText(), expected) << "a new key goes after the section's last key";

    ASSERT_TRUE(WritePrivateProfileString("MainWindow", "x", "20", path.c_str()));
    // The first line end finishes the trailing comment, which had none; the second makes the blank
    // line that sets the new section apart.
    expected += "\n\n[MainWindow]\nx=20\n";
    EXPECT_EQ(readText(), expected) << "a new section goes at the end";
    EXPECT_EQ(get("mainwindow", "X"), "20");
    // Only the outer spaces are trimmed on reading; the double space inside the value stays.
    EXPECT_EQ(get("Config", "Unknown Key"), "spaced  value");
}

TEST_F(ProfileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    writeText("[A]\nk1=1\nk2=2\n; about B\n[B]\nk=3\n\n[C]\nk=4\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "K1", nullptr, path.c_str()));
    EXPECT_EQ(readText(), "[A]\nk2=2\n; about B\n[B]\nk=3\n\n[C]\nk=4\n");
    ASSERT_TRUE(WritePrivateProfileString("B", nullptr, nullptr, path.c_str()));
    // Removing [B] takes its lines up to the next header, including the blank line before [C]. The
    // comment "; about B" stays because it stands above the header and so counts as part of [A].
    EXPECT_EQ(readText(), "[A]\nk2=2\n; about B\n[C]\nk=4\n");
    // Deleting what is not there changes nothing and is no failure.
    EXPECT_TRUE(WritePrivateProfileString("A", "none", nullptr, path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("none", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(readText(), "[A]\nk2=2\n; about B\n[C]\nk=4\n");
    EXPECT_EQ(get("C", "k"), "4");
}

TEST_F(ProfileTest, WriteReplacesTheFileAtomically) {
    writeText("[S]\r\nk=1\r\n");
    ::chmod(path.c_str(), 0600);
    fs::path link = folder / "link.ini";
    fs::create_symlink(path, link);

    // Writes through the link. A rename onto the link's own name would replace the link with a
    // plain file, so the target has to be resolved first.
    ASSERT_TRUE(WritePrivateProfileString("S", "n", "2", link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays, its target is written";
    EXPECT_EQ(readText(), "[S]\r\nk=1\r\nn=2\r\n") << "line ends of the file are kept";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement is a new file, so the mode of the old one has to be carried over. The mask
    // leaves just the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"link.ini", "quarn.ini"}))
        << "no temporary left";
}

TEST_F(ProfileTest, WritesThatWouldBreakTheFileAreRefused) {
    writeText("[S]\nk=1\n");
    const std::string before = readText();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each entry would change the meaning of the file if written as given. The first value would
    // start a section of its own, "S]" would end its header early, and "a=b" with value 1 would
    // read back as key a with value "b=1".
    const Case cases[] = {
        {"S", "k", "1\n[Evil]\nx=1"},
        {"S", "a\nb", "1"},
        {"S]", "k", "1"},
        {nullptr, "k", "1"},
        {"", "k", "1"},
        {"S", "", "1"},
        {"S", "a=b", "1"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()))
            << (c.key ? c.key : "(null)");
    // One comparison after the loop is enough, as a single accepted case would have altered the
    // text.
    EXPECT_EQ(readText(), before);
    // A write makes the file but not the folders above it.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", (folder / "no/such/x.ini").c_str()));
}

TEST_F(ProfileTest, SeveralKeysAreOneWriteAndAllOrNoneAreTaken) {
    writeText("[MainWindow]\nx=1\n; kept\n[Other]\nk=v\n");
    using Keys = std::vector<std::pair<std::string, std::string>>;
    // The key x exists and is changed in place; w is new and goes after the section's last key,
    // ahead of the comment. The order of the list therefore does not decide the order in the file.
    EXPECT_TRUE(platform::WritePrivateProfileKeys("MainWindow", Keys{{"w", "630"}, {"x", "5"}},
                                                  path.c_str()));
    EXPECT_EQ(readText(), "[MainWindow]\nx=5\nw=630\n; kept\n[Other]\nk=v\n");
    // The first key is valid and the second is not. Reading y back as "?" shows that the names are
    // checked before anything is written.
    EXPECT_FALSE(platform::WritePrivateProfileKeys("MainWindow", Keys{{"y", "1"}, {"a=b", "2"}},
                                                   path.c_str()));
    EXPECT_EQ(get("MainWindow", "y"), "?");
}

// Kept outside the fixture because the handler is a plain function and can capture nothing. The
// test that uses it clears it first.
std::vector<std::pair<std::string, int>> failures;
void recordFailure(const char* file, int error) {
    failures.emplace_back(file, error);
}

// Every failed write reaches the handler with the file and the reason.
TEST_F(ProfileTest, AFailedWriteIsReportedWithItsReason) {
    fs::create_directory(folder / "dir.ini");
    const std::string dirProfile = (folder / "dir.ini").string();
    const std::string missing = (folder / "gone" / "quarn.ini").string();
    failures.clear();
    // The handler is shared by the whole process, so the earlier one is kept and put back after
    // the last write.
    const auto previous = platform::SetProfileWriteFailedHandler(&recordFailure);
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", dirProfile.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", missing.c_str()));
    // A write that succeeds must add no entry. It also creates the file that the size limit below
    // is measured from.
    EXPECT_TRUE(WritePrivateProfileString("A", "k", "v", path.c_str()));
    {
        // The limit equals the present file size. The file holds "[A]\nk=v\n", 8 bytes, and the
        // longer value would need 19, so writing the replacement fails with EFBIG before the old
        // file is touched.
        testsupport::FileSizeLimit full(readText().size());
        EXPECT_FALSE(WritePrivateProfileString("A", "k", "longer value", path.c_str()));
    }
    platform::SetProfileWriteFailedHandler(previous);
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{
                            {dirProfile, EISDIR}, {missing, ENOENT}, {path, EFBIG}}));
    EXPECT_EQ(get("A", "k"), "v") << "the old file stays whole";
}

TEST_F(ProfileTest, FirstWriteCreatesTheFileAndRelativePathsAreTakenAsIs) {
    fs::path previous = fs::current_path();
    // The working directory belongs to the process. It is put back before the result is read,
    // which is why the read uses the full path.
    fs::current_path(folder);
    EXPECT_TRUE(WritePrivateProfileString("Config", "PatchNames", "gmsnds.tab", "rel.ini"));
    fs::current_path(previous);
    EXPECT_EQ(testsupport::readFile(folder / "rel.ini"), "[Config]\nPatchNames=gmsnds.tab\n");
}

TEST_F(ProfileTest, WritersOnSeveralThreadsLoseNoUpdate) {
    constexpr int kThreads = 6, kEach = 15;
    std::vector<std::thread> writers;
    // The threads do not look at the results of their writes; the reading after the join decides.
    // Each write reads, changes and replaces the whole file, so two that overlapped without a lock
    // would drop one of the 90 keys.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileString("S", key.c_str(), "v", path.c_str());
            }
        });
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(get("S", key.c_str()), "v") << key;
        }
}

// Reads of a FIFO (which blocks an ordinary open until a writer comes), a
// device without end, a folder or an unreadable file in the profile's place
// give the default at once, and writes leave them alone. Run in a child
// process that an alarm ends should anything wait.
TEST_F(ProfileTest, IrregularOrUnreadableProfilesReadAsEmptyWithoutWaiting) {
    struct Case {
        const char* name;
        // Returns void because ASSERT_EQ may only be used in such functions. The lambdas capture
        // nothing and so convert to this pointer type.
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
        {"unreadable",
         [](const std::string& p) {
             testsupport::writeFile(p, "[Config]\nDelay=5\n");
             ::chmod(p.c_str(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left under the same name. For the device link this removes
        // the link, not the device.
        fs::remove_all(path);
        c.make(path);
        if (std::string(c.name) == "unreadable" && ::access(path.c_str(), R_OK) == 0) {
            fs::remove(path); // root reads every file
            continue;
        }
        // In the child, 4 is the length of "dflt" and 7 the integer default. If a call waits, the
        // alarm ends the child by a signal, which does not count as exit code 0.
        EXPECT_EXIT(
            {
                ::alarm(10);
                char buffer[16];
                bool ok = GetPrivateProfileString("Config", "Delay", "dflt", buffer, sizeof buffer,
                                                  path.c_str()) == 4 &&
                          GetPrivateProfileInt("Config", "Delay", 7, path.c_str()) == 7 &&
                          !WritePrivateProfileString("Config", "Delay", "2", path.c_str());
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        struct stat st {};
        // Looks at the entry itself, so the device link is not followed; the entry must still
        // exist after the refused write.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size != 17) << "replaced or changed";
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"quarn.ini"}));
    }
}

// What a writer killed before its rename leaves (its temporary file, or a
// link planted in its place) is replaced by the next writer, never written
// through.
TEST_F(ProfileTest, TheNextWriterReplacesAKilledWritersTemporary) {
    // The fixed name a writer uses for its temporary file, always the profile's name with ".tmp"
    // added.
    const std::string tmp = path + ".tmp";
    const fs::path victim = folder / "victim";
    testsupport::writeFile(victim, "keep me");
    // The second round relies on the first having removed the temporary, as creating the link
    // fails if the name is taken.
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "file");
        writeText("[S]\nk=1\n");
        if (link)
            fs::create_symlink(victim, tmp);
        else
            testsupport::writeFile(tmp, "[S]\nhalf-writ");
        ASSERT_TRUE(WritePrivateProfileString("S", "n", "2", path.c_str()));
        EXPECT_EQ(readText(), "[S]\nk=1\nn=2\n");
        // Opening the planted link for writing would have emptied or overwritten its target, so
        // the target must keep its text.
        EXPECT_EQ(testsupport::readFile(victim), "keep me");
        EXPECT_EQ(folderEntries(), (std::vector<std::string>{"quarn.ini", "victim"}));
    }
}

// Every line of a profile written only with keys of section "Keys".
void expectOnlyWholeKeyLines(const std::string& text) {
    for (const std::string& line : testsupport::splitLines(text))
        if (line != "[Keys]") {
            // Compares the last two characters: "c3k17=v" gives "=v", while a line cut to "c3k1"
            // gives "k1". The size test keeps the unsigned subtraction from wrapping on lines
            // shorter than two.
            EXPECT_EQ(line.substr(line.size() < 2 ? 0 : line.size() - 2), "=v") << line;
        }
}

// A writer process killed at a random moment, 200 times: at most the one
// temporary name is left (removed by the next write), and the profile holds
// every key whose write had returned, all lines whole.
TEST_F(ProfileTest, WritersKilledAtRandomMomentsLeaveNoTemporariesAndLoseNoKey) {
    constexpr int kKills = 200;
    const unsigned seed = std::random_device{}();
    // Shows the seed with any failure, so the same delays can be set again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    std::vector<std::string> written;
    int temporariesLeft = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Carries one byte for each finished write from child to parent. The bytes outlive the
        // killed child, so the parent can count them afterwards.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            // The bound is far above what a child manages before the kill. Reaching it would end
            // the child normally, which the WIFSIGNALED check reports.
            for (int i = 0; i < 100000; ++i) {
                std::string key = "c" + std::to_string(kill) + "k" + std::to_string(i);
                // Leaves with _exit, as the forked child must not run the exit handlers or flush
                // the output buffers it copied from the test process.
                if (!WritePrivateProfileString("Keys", key.c_str(), "v", path.c_str())) _exit(1);
                char byte = 1;
                // Sent only after the write has returned, so the count of bytes never exceeds the
                // count of finished writes.
                if (::write(done[1], &byte, 1) != 1) _exit(1);
            }
            _exit(0);
        }
        ::close(done[1]);
        // Killed after its first write, somewhere in a later one.
        char byte = 0;
        // Blocks until the child reports its first write. If the child fails before that, the read
        // returns 0 and the test stops.
        ASSERT_EQ(::read(done[0], &byte, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed or ran out of keys";
        // Starts at 1 for the byte already read above. The loop then drains the pipe until its
        // end, which comes because the parent closed its own write end and the child is dead.
        int confirmed = 1;
        for (ssize_t n; (n = ::read(done[0], &byte, 1)) != 0;)
            if (n == 1) ++confirmed;
        ::close(done[0]);

        for (const std::string& name : folderEntries()) {
            if (name == "quarn.ini.tmp")
                ++temporariesLeft;
            else
                ASSERT_EQ(name, "quarn.ini") << "after kill " << kill;
        }
        // With 3 confirmed writes in round 5 this checks c5k0 to c5k2. A fourth key may be in the
        // file too, if the kill came between the write and its byte; that is allowed and not
        // checked.
        for (int i = 0; i < confirmed; ++i) {
            std::string key = "c" + std::to_string(kill) + "k" + std::to_string(i);
            ASSERT_EQ(get("Keys", key.c_str()), "v") << key << " lost at kill " << kill;
            written.push_back(key);
        }
    }
    expectOnlyWholeKeyLines(readText());
    // Looks up the keys of all rounds again, since a later writer could have dropped what an
    // earlier one had stored.
    for (const std::string& key : written)
        ASSERT_EQ(get("Keys", key.c_str()), "v") << key;
    // The last kill may have left a temporary; one more complete write has to clear it.
    ASSERT_TRUE(WritePrivateProfileString("Keys", "last", "v", path.c_str()));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"quarn.ini"}));
    // Goes into the test report only and decides nothing, because how many kills hit a write
    // depends on timing.
    RecordProperty("temporaries_left_by_kills", temporariesLeft);
    RecordProperty("keys_written", static_cast<int>(written.size()));
}

// Two writer processes of 300 keys each, started together, keep all 600.
TEST_F(ProfileTest, WriterProcessesLoseNoneOfEachOthersKeys) {
    constexpr int kWriters = 2, kEach = 300;
    // Serves as a starting gate and never carries a byte. A child's read returns 0 once every copy
    // of the write end is closed, so each child closes its own and the parent closes the last
    // after both forks.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 0) _exit(2); // starts when the pipe closes
            int failed = 0;
            for (int i = 0; i < kEach; ++i) {
                std::string key = "p" + std::to_string(w) + "_" + std::to_string(i);
                // Adds 1 for each refused write; the exit code then tells the parent whether there
                // were any.
                failed += !WritePrivateProfileString("Keys", key.c_str(), "v", path.c_str());
            }
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    // Counts the keys over both writers, so a loss gives one failure with the number kept instead
    // of one for every key.
    int kept = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i) {
            std::string key = "p" + std::to_string(w) + "_" + std::to_string(i);
            kept += get("Keys", key.c_str()) == "v";
        }
    EXPECT_EQ(kept, kWriters * kEach);
    expectOnlyWholeKeyLines(readText());
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"quarn.ini"}));
}

// Adds saving and restoring of the two variables that decide where the user's profile lies.
// TearDown also runs after a failed ASSERT, so later tests see the old values in that case too.
class WinIniTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        saveEnv("XDG_CONFIG_HOME", savedXdg);
        saveEnv("HOME", savedHome);
    }
    void TearDown() override {
        restoreEnv("XDG_CONFIG_HOME", savedXdg);
        restoreEnv("HOME", savedHome);
        ProfileTest::TearDown();
    }
    static void saveEnv(const char* name, std::optional<std::string>& saved) {
        const char* v = std::getenv(name);
        // Copies the text, as a later setenv may invalidate the pointer from getenv. An empty
        // optional means the variable was not set, which differs from being set to nothing.
        saved = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restoreEnv(const char* name, const std::optional<std::string>& saved) {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> savedXdg, savedHome;
};

TEST_F(WinIniTest, LivesInTheUsersConfigFolder) {
    ::setenv("XDG_CONFIG_HOME", (folder / "cfg").c_str(), 1);
    EXPECT_EQ(platform::UserProfilePath(), (folder / "cfg/quarn/win.ini").string());
    // Nothing has made the cfg folder yet, so this write must create the folders as well, and the
    // check below expects mode 0700.
    ASSERT_TRUE(WriteProfileString("RurIzevid", "WDir", "/opt/quarn"));
    struct stat st {};
    ASSERT_EQ(::stat((folder / "cfg/quarn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char buffer[81];
    // 10 is the length of "/opt/quarn". Section and key differ in case from the write.
    EXPECT_EQ(GetProfileString("ruriZEVID", "wdir", "", buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "/opt/quarn");

    // An empty or relative XDG_CONFIG_HOME counts as not set, and the path falls back to .config
    // under HOME. Expecting a new path after each change also requires that the variables are read
    // afresh on each call.
    for (const char* xdg : {"", "relative/cfg"}) {
        ::setenv("XDG_CONFIG_HOME", xdg, 1);
        ::setenv("HOME", folder.c_str(), 1);
        EXPECT_EQ(platform::UserProfilePath(), (folder / ".config/quarn/win.ini").string()) << xdg;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    // HOME still points to the test folder from the loop above.
    EXPECT_EQ(platform::UserProfilePath(), (folder / ".config/quarn/win.ini").string());
}

} // namespace
