// The playback library exports exactly its three entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

TEST(SeqtickLibrary, ExportsExactlyItsThreeEntryPoints) {
    std::string command = std::string("nm -D --defined-only ") + QUARN_BIN_DIR + "/libseqtick.so";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get())) {
        char type = 0;
        char name[400] = {};
        if (std::sscanf(line.data(), "%*s %c %399s", &type, name) == 2 && type != 'A')
            names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"WEP", "midiOutCB", "setTmp"}));
}
