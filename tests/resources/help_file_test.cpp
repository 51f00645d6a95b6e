// The help file beside the program: every menu command has its words in it,
// every link inside it leads to a topic, and the help contexts the program
// opens (the Timer dialog's 27) are anchors "ctxN".
#include "resources/quarn_resources.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

// A menu text as the help writes it: no '&', nothing from the tab on, no
// blanks around it ("Load &Song(s)\t *. Mid " is "Load Song(s)").
std::string plainText(std::string text) {
    std::erase(text, '&');
    text = text.substr(0, text.find('\t'));
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void collectTexts(const std::vector<platform::user::MenuItemTemplate>& items,
                  std::vector<std::string>& out) {
    for (const auto& item : items) {
        if (item.flags & MF_SEPARATOR) continue;
        out.push_back(plainText(item.text));
        collectTexts(item.popup, out);
    }
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

class HelpFile : public ::testing::Test {
  protected:
    void SetUp() override {
        html_ = testsupport::readFile(std::filesystem::path(QUARN_BIN_DIR) / "quarn-help.html");
        ASSERT_FALSE(html_.empty()) << "no quarn-help.html beside the program";
    }
    std::string html_;
};

TEST_F(HelpFile, DescribesEveryMenuCommand) {
    std::vector<std::string> texts;
    collectTexts(quarnMenu().items, texts);
    ASSERT_GT(texts.size(), 20u);
    for (const std::string& text : texts)
        EXPECT_NE(html_.find(text), std::string::npos) << '"' << text << "\" is not in the help";
}

TEST_F(HelpFile, EveryLinkLeadsToOneTopicAndTheContextsAreAnchors) {
    const std::regex id(R"re(\bid="([^"]*)")re");
    std::size_t ids = 0;
    for (std::sregex_iterator it(html_.begin(), html_.end(), id), end; it != end; ++it)
        ++ids;
    const std::set<std::string> anchors = matches(html_, id);
    EXPECT_EQ(anchors.size(), ids) << "an id stands twice";
    for (const std::string& target : matches(html_, std::regex(R"re(href="#([^"]*)")re")))
        EXPECT_TRUE(anchors.count(target)) << "#" << target << " leads nowhere";
    EXPECT_TRUE(anchors.count("contents"));
    EXPECT_TRUE(anchors.count("ctx27")) << "the Timer dialog's help context";
}

} // namespace
