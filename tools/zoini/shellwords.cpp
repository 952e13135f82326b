// Splitting batch input into words by the shell's quoting rules (see
// shellwords.h). One pass over the text; line numbers are counted as it goes.
#include "shellwords.h"

namespace {

class Splitter {
public:
    Splitter(const std::string& text, std::vector<ShellCommand>* commands, std::string* error)
        : t(text), out(commands), err(error) {}

    bool run() {
        out->clear();
        while (i < t.size()) {
            char c = t[i];
            if (c == '\0')
                return fail(line, "NUL byte");
            if (c == ' ' || c == '\t') {
                endWord();
                ++i;
            } else if (lineEnd(i)) {
                endCommand();
            } else if (c == '#' && !inWord) {
                for (; i < t.size() && lineEndLength(i) == 0; ++i)
                    if (t[i] == '\0')
                        return fail(line, "NUL byte");
            } else if (c == '\\') {
                ++i;
                if (i < t.size() && t[i] == '\0')
                    return fail(line, "NUL byte");
                if (!joinLines())
                    append(i < t.size() ? t[i++] : '\\');
            } else if (c == '\'') {
                if (!quoted('\''))
                    return false;
            } else if (c == '"') {
                if (!quoted('"'))
                    return false;
            } else {
                append(c);
                ++i;
            }
        }
        endCommand();
        return true;
    }

private:
    // The length of the line end (LF, or CR LF) that stands at at, or 0.
    std::size_t lineEndLength(std::size_t at) const {
        if (t[at] == '\n')
            return 1;
        return t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n' ? 2 : 0;
    }
    // True (and i past it) when a line end stands at at.
    bool lineEnd(std::size_t at) {
        std::size_t len = lineEndLength(at);
        if (len == 0)
            return false;
        i = at + len;
        return true;
    }
    // After a backslash: a line end there is removed, and the lines join.
    bool joinLines() {
        if (i >= t.size() || !lineEnd(i))
            return false;
        ++line;
        return true;
    }

    // A quoted stretch starting at i (on its opening quote).
    bool quoted(char q) {
        unsigned from = line;
        startWord();
        ++i;
        for (;;) {
            if (i >= t.size())
                return fail(from, "unterminated quote");
            char c = t[i++];
            if (c == q)
                return true;
            if (c == '\0')
                return fail(line, "NUL byte");
            if (q == '"' && c == '\\' && i < t.size()) {
                if (joinLines())
                    continue;
                char e = t[i];
                if (e == '$' || e == '`' || e == '"' || e == '\\') {
                    word += e;
                    ++i;
                    continue;
                }
            }
            if (c == '\n')
                ++line;
            word += c;
        }
    }

    void startWord() {
        if (!inWord) {
            inWord = true;
            if (cur.words.empty())
                cur.line = line;
        }
    }
    void append(char c) {
        startWord();
        word += c;
    }
    void endWord() {
        if (!inWord)
            return;
        cur.words.push_back(word);
        word.clear();
        inWord = false;
    }
    // At an unquoted line end (already passed).
    void endCommand() {
        endWord();
        if (!cur.words.empty())
            out->push_back(cur);
        cur = ShellCommand{};
        ++line;
    }
    bool fail(unsigned at, const char* what) {
        *err = "line " + std::to_string(at) + ": " + what;
        return false;
    }

    const std::string& t;
    std::vector<ShellCommand>* out;
    std::string* err;
    std::size_t i = 0;
    unsigned line = 1;
    ShellCommand cur{};
    std::string word;
    bool inWord = false;
};

}  // namespace

bool splitShellCommands(const std::string& text, std::vector<ShellCommand>* commands, std::string* error) {
    return Splitter(text, commands, error).run();
}
