// Every #include of the project names a header from the top of the source
// tree: one written with "../" would reach past the walls between the
// targets (each target sees only the headers of the targets it links), and
// a bare name of the including file's folder ("options.h") hides where the
// header is. A quoted include names a file from the top of the tree (test
// code also from the top of tests/, where support/ is); <> is for system
// and third-party headers only.
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool IsSourceFile(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cc" || ext == ".cpp";
}

// Build trees (they hold a CMakeCache.txt) and hidden folders are not the
// project's sources.
bool IsSkippedFolder(const fs::path& path) {
    return path.filename().string().starts_with(".") || fs::exists(path / "CMakeCache.txt");
}

struct Include {
    std::string path; // as written between the quotes or brackets
    bool quoted = false;
};

// What an include line names, or nothing when the line is no include.
std::optional<Include> IncludeOf(const std::string& line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    const std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) return std::nullopt;
    return Include{line.substr(at + 1, end - at - 1), line[at] == '"'};
}

// Whether a path has a ".." part.
bool HasParentPart(const std::string& path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// "file:line: text" for each include of a source file below `root` that
// `refused(file, include)` refuses; `file` is relative to `root`.
template <typename Refused>
std::vector<std::string> IncludesWhere(const fs::path& root, Refused refused) {
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied);
    for (; it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && IsSkippedFolder(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSourceFile(it->path())) continue;
        const fs::path file = fs::relative(it->path(), root);
        std::ifstream in(it->path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::optional<Include> included = IncludeOf(line);
            if (included && refused(file, *included))
                found.push_back(file.string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

// Each include whose path has a ".." part.
std::vector<std::string> ParentIncludes(const fs::path& root) {
    return IncludesWhere(
        root, [](const fs::path&, const Include& include) { return HasParentPart(include.path); });
}

// Whether `path` names a file of the tree as seen from `file`: from the
// top, or for a file below tests/ also from the top of tests/.
bool NamesProjectFile(const fs::path& root, const fs::path& file, const std::string& path) {
    if (fs::is_regular_file(root / path)) return true;
    return *file.begin() == "tests" && fs::is_regular_file(root / "tests" / path);
}

// Each quoted include that names no file from the top of the tree, and each
// <> include that names one of the project's files.
std::vector<std::string> IncludesNotFromTheTop(const fs::path& root) {
    return IncludesWhere(root, [&](const fs::path& file, const Include& include) {
        return include.quoted != NamesProjectFile(root, file, include.path);
    });
}

// The found lines, one to a line, for a failure message.
std::string Listed(const std::vector<std::string>& found) {
    std::string list;
    for (const std::string& f : found)
        list += "\n  " + f;
    return list;
}

TEST(IncludePaths, NoIncludeOfTheProjectReachesUpWithDotDot) {
    std::vector<std::string> found = ParentIncludes(QUARN_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "includes written with \"../\":" << Listed(found);
}

TEST(IncludePaths, TheCheckFindsParentPartsAndLeavesOthers) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "a" / "b");
    fs::create_directories(dir / "build" / "x");
    ASSERT_TRUE(testsupport::writeFile(
        dir / "a" / "b" / "up.cpp", "#include \"a/fine.h\"\n"
                                    "  #  include \"../c/d.h\"\n"
                                    "#include <x/../y.h>\n"
                                    "#include \"dots..h\"\n"
                                    "// #include \"../in_a_comment_line.h\" is not an include\n"));
    ASSERT_TRUE(testsupport::writeFile(dir / "a" / "notes.txt", "#include \"../text.h\"\n"));
    // A build tree inside the source tree is left alone.
    ASSERT_TRUE(testsupport::writeFile(dir / "build" / "CMakeCache.txt", ""));
    ASSERT_TRUE(testsupport::writeFile(dir / "build" / "x" / "gen.cpp", "#include \"../g.h\"\n"));

    std::vector<std::string> found = ParentIncludes(dir.path());
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found[0], "a/b/up.cpp:2:   #  include \"../c/d.h\"");
    EXPECT_EQ(found[1], "a/b/up.cpp:3: #include <x/../y.h>");
}

TEST(IncludePaths, EveryQuotedIncludeNamesAFileFromTheTopOfTheTree) {
    std::vector<std::string> found = IncludesNotFromTheTop(QUARN_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << "includes not named from the top of the tree:" << Listed(found);
}

TEST(IncludePaths, TheCheckRefusesBareNamesAndProjectHeadersInBrackets) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "tools" / "play");
    fs::create_directories(dir / "tests" / "support");
    fs::create_directories(dir / "tests" / "song");
    ASSERT_TRUE(testsupport::writeFile(dir / "tools" / "play" / "options.h", ""));
    ASSERT_TRUE(testsupport::writeFile(dir / "tests" / "support" / "files.h", ""));
    ASSERT_TRUE(testsupport::writeFile(dir / "tests" / "song" / "fixture.h", ""));
    ASSERT_TRUE(testsupport::writeFile(dir / "tools" / "play" / "main.cpp",
                                       "#include \"tools/play/options.h\"\n"
                                       "#include \"options.h\"\n"
                                       "#include <vector>\n"
                                       "#include <tools/play/options.h>\n"
                                       "#include \"support/files.h\"\n"));
    ASSERT_TRUE(testsupport::writeFile(dir / "tests" / "song" / "load_test.cpp",
                                       "#include \"song/fixture.h\"\n"
                                       "#include \"support/files.h\"\n"
                                       "#include \"tests/song/fixture.h\"\n"
                                       "#include \"fixture.h\"\n"
                                       "#include <gtest/gtest.h>\n"));

    std::vector<std::string> found = IncludesNotFromTheTop(dir.path());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "tests/song/load_test.cpp:4: #include \"fixture.h\"",
                         "tools/play/main.cpp:2: #include \"options.h\"",
                         "tools/play/main.cpp:4: #include <tools/play/options.h>",
                         "tools/play/main.cpp:5: #include \"support/files.h\"",
                     }));
}

} // namespace
