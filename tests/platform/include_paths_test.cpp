// Every #include of the project names a header from the top of the source
// tree: one written with "../" would reach past the walls between the
// targets (each target sees only the headers of the targets it links).
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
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

// "file:line: text" for each include whose path has a ".." part.
std::vector<std::string> ParentIncludes(const fs::path& root) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]*)[>"])");
    static const std::regex parent(R"((^|[/\\])\.\.([/\\]|$))");
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied);
    for (; it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && IsSkippedFolder(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSourceFile(it->path())) continue;
        std::ifstream in(it->path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (std::regex_search(line, m, include) && std::regex_search(m[1].str(), parent))
                found.push_back(fs::relative(it->path(), root).string() + ":" +
                                std::to_string(number) + ": " + line);
        }
    }
    return found;
}

TEST(IncludePaths, NoIncludeOfTheProjectReachesUpWithDotDot) {
    std::vector<std::string> found = ParentIncludes(QUARN_SOURCE_DIR);
    std::string list;
    for (const std::string& f : found)
        list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "includes written with \"../\":" << list;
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

} // namespace
