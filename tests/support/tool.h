// Running a program from a test: what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
    int status = -1; // exit status; -1 when it did not start or a signal ended it
    std::string out; // everything written to standard output
    std::string err; // everything written to standard error
};

// Runs `command` with /bin/sh (standard input from /dev/null) and waits for
// it to end.
ToolRun runTool(const std::string& command);

// The lines of `text`, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

} // namespace testsupport
