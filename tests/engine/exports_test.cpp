// The playback library exports exactly its three entry points.
#include "support/tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

// Lists the built library's dynamic symbols with nm and compares the names as a set, so an extra
// or a missing one fails.
TEST(SeqtickLibrary, ExportsExactlyItsThreeEntryPoints) {
    std::string command = std::string("nm -D --defined-only ") + QUARN_BIN_DIR + "/libseqtick.so";
    testsupport::ToolRun run = testsupport::runTool(command);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> names;
    for (const std::string& line : testsupport::splitLines(run.out)) {
        char type = 0;
        char name[400] = {};
        // The skipped address does not count, so a full line yields 2; absolute symbols are left
        // out.
        if (std::sscanf(line.c_str(), "%*s %c %399s", &type, name) == 2 && type != 'A')
            names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"WEP", "midiOutCB", "setTmp"}));
}
