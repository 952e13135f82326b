// The zoini batch reader on its own: words and commands by the shell's
// quoting rules, line numbers, and the inputs it refuses.
#include "shellwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Feeds text to splitShellCommands and compares the words, the starting lines or the error message
// with literal expectations. split and failure each check the returned flag and pass on the one
// result a test compares: the words of the commands, or the error text.
std::vector<Words> split(const std::string& text) {
    std::vector<ShellCommand> cmds;
    std::string error;
    EXPECT_TRUE(splitShellCommands(text, &cmds, &error)) << error << " in: " << text;
    std::vector<Words> words;
    for (const ShellCommand& c : cmds)
        words.push_back(c.words);
    return words;
}

std::string failure(const std::string& text) {
    std::vector<ShellCommand> cmds;
    std::string error;
    EXPECT_FALSE(splitShellCommands(text, &cmds, &error)) << text;
    return error;
}

TEST(ZoiniWords, QuotingAsTheShellDoes) {
    const struct {
        const char* text;
        std::vector<Words> want;
    } cases[] = {
        {"set a b c", {{"set", "a", "b", "c"}}},
        {"  set\t a   b  ", {{"set", "a", "b"}}},
        {"set s k 'two  words'", {{"set", "s", "k", "two  words"}}},
        {"set s k \"two  words\"", {{"set", "s", "k", "two  words"}}},
        {"set '' k v", {{"set", "", "k", "v"}}},
        {"set s k \"\"", {{"set", "s", "k", ""}}},
        {"a'b'\"c\"d", {{"abcd"}}},
        {"'it'\\''s'", {{"it's"}}},
        {"'no \\ escapes \" here'", {{"no \\ escapes \" here"}}},
        {"\"\\$ \\` \\\" \\\\ \\n\"", {{"$ ` \" \\ \\n"}}},
        {"a\\ b \\'c\\\" \\#d", {{"a b", "'c\"", "#d"}}},
        {"$HOME `x` ~ * ; | &", {{"$HOME", "`x`", "~", "*", ";", "|", "&"}}},
        {"a#b # a comment\n# another\nc", {{"a#b"}, {"c"}}},
        {"x \"#\" '#'", {{"x", "#", "#"}}},
        {"one\n\n   \ntwo\r\nthree", {{"one"}, {"two"}, {"three"}}},
        {"long \\\nline \"jo\\\nined\"", {{"long", "line", "joined"}}},
        {"'a\nb'", {{"a\nb"}}},
        {"a\rb", {{"a\rb"}}},
        {"trailing\\", {{"trailing\\"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.text), c.want) << "input: " << c.text;
}

TEST(ZoiniWords, CommandsCarryTheLineTheyStartOn) {
    std::vector<ShellCommand> cmds;
    std::string error;
    ASSERT_TRUE(splitShellCommands("# head\nset a \\\n b c\n\nset 'x\ny' z\nlast", &cmds, &error));
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].line, 2u);
    EXPECT_EQ(cmds[1].line, 5u);
    EXPECT_EQ(cmds[2].line, 7u);
}

TEST(ZoiniWords, UnterminatedQuotesAndNulBytesAreRefused) {
    EXPECT_EQ(failure("ok\nset s k 'open\nstill open"), "line 2: unterminated quote");
    EXPECT_EQ(failure("set s k \"open"), "line 1: unterminated quote");
    // The final quote is escaped and so does not close the string.
    EXPECT_EQ(failure("set s k \"a\\\""), "line 1: unterminated quote");
    // The length is given because a string built from the literal alone would end at the NUL.
    EXPECT_EQ(failure(std::string("a\nb\0c", 5)), "line 2: NUL byte");
    EXPECT_EQ(failure(std::string("'\0'", 3)), "line 1: NUL byte");
    EXPECT_EQ(failure(std::string("# \0", 3)), "line 1: NUL byte");
    EXPECT_EQ(failure(std::string("\\\0", 2)), "line 1: NUL byte");
}

}  // namespace
