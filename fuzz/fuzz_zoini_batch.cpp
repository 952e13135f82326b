// Fuzz harness: `zoini batch --ini-grammar FILE`, run in-process (the tool's
// own main, see CMakeLists.txt) on an INI text, with a script of raw bytes or
// of set and del commands whose words are quoted in every way the batch
// reader takes.
// - The words the reader splits, quoted again and split again, come out the
//   same; a script built from words splits into exactly those words.
// - A script the tool rejects leaves the file byte for byte as it was.
// - After an accepted one the file reads back as the commands say: every
//   value set, nothing deleted, every other key as it was.
#include "ini_model.h"
#include "shellwords.h"
#include "zoini.h"

#include <fcntl.h>

int zoiniMain(int argc, char** argv);

namespace {

// A word in the one form that needs no rules beyond the single quote.
std::string singleQuoted(const std::string& w) {
    std::string out = "'";
    for (char c : w)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A word quoted in the style the byte picks, falling back to single quotes
// where that style cannot hold the word.
std::string quoted(const std::string& w, uint8_t style) {
    const bool plain = !w.empty() && w.find_first_of(" \t\r\n'\"\\#") == std::string::npos;
    switch (style % 4) {
    case 0:
        if (plain)
            return w;
        break;
    case 1: {
        std::string out = "\"";
        for (char c : w) {
            if (c == '$' || c == '`' || c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }
    case 2:
        if (!w.empty() && w.find_first_of("\r\n") == std::string::npos) {
            std::string out;
            for (char c : w)
                out += (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '\\' || c == '#' ? "\\" : "") +
                       std::string(1, c);
            return out;
        }
        break;
    default:
        break;
    }
    return singleQuoted(w);
}

std::vector<std::vector<std::string>> wordsOf(const std::vector<ShellCommand>& cmds) {
    std::vector<std::vector<std::string>> out;
    for (const ShellCommand& c : cmds)
        out.push_back(c.words);
    return out;
}

// Runs `zoini batch --ini-grammar file` (so that the file reads as a ZoIni
// reads it) with script as its standard input; its exit code.
int runBatch(const std::string& file, const std::string& script) {
    const std::string in = fuzzDir() + "/script";
    fzWriteFile(in, script);
    FZ_CHECK(std::freopen(in.c_str(), "rb", stdin));
    // The tool's messages are no findings.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2), null = open("/dev/null", O_WRONLY);
    if (!fzDebug()) {
        dup2(null, 1);
        dup2(null, 2);
    }
    std::string args[] = {"zoini", "batch", "--ini-grammar", file};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], nullptr};
    const int code = zoiniMain(4, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(null);
    return code;
}

// What a load gives: trimmed lower-case section -> lower-case key -> value.
using Values = std::map<std::string, std::map<std::string, std::string>>;

Values valuesOf(const ZoIni& ini) {
    Values v;
    for (long i = 1; i <= ini.count(); ++i) {
        const ZoIniSection& s = *ini.nthSect(i);
        auto& sect = v[fromZo(*ini.nthName(i))];
        for (long k = 1; k <= s.count(); ++k) {
            const String key = s.nthKey(k);
            sect[fzLower(fromZo(key))] = fromZo(*s.GetPtr(key));
        }
    }
    return v;
}

// The value reading gives for a value put: one that begins and ends with a
// double quote (a lone one too) loses that pair, unless written in quotes
// for white space at an end.
bool readsAs(const std::string& got, const std::string& put) {
    if (got == put)
        return true;
    return !put.empty() && put.front() == '"' && put.back() == '"' &&
           got == (put.size() <= 2 ? std::string() : put.substr(1, put.size() - 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string text = in.bytes(255);
    const uint8_t mode = in.byte();
    std::string script;
    std::vector<std::vector<std::string>> intended;
    if (mode % 4 == 0) {
        script = in.rest();
    } else {
        const char* alphabet = "aAb []=;#\"'\\$`\t\r\n";
        while (in.more() && intended.size() < 8) {
            const uint8_t kind = in.byte();
            std::vector<std::string> words = {kind % 3 == 0 ? "del" : "set", in.text(alphabet, 4)};
            if (kind % 3 != 1)
                words.push_back(in.text(alphabet, 3));
            if (kind % 3 == 2)
                words.push_back(in.text(alphabet, 4));
            if (kind % 16 == 15)
                words.push_back(in.text(alphabet, 2));  // one word too many
            const uint8_t form = in.byte();
            if (form % 8 == 0)
                script += "# a comment 'with quotes\n\n";
            for (std::size_t i = 0; i < words.size(); ++i)
                script += (i ? (form % 5 == 1 ? " \\\n\t" : " ") : "") + quoted(words[i], in.byte());
            script += form % 2 ? "\r\n" : "\n";
            intended.push_back(words);
        }
    }

    std::vector<ShellCommand> cmds;
    std::string error;
    const bool split = splitShellCommands(script, &cmds, &error);
    if (mode % 4 != 0)
        FZ_CHECK(split && wordsOf(cmds) == intended);
    if (split) {
        std::string again;
        for (const ShellCommand& c : cmds) {
            for (const std::string& w : c.words)
                again += singleQuoted(w) + " ";
            again += "\n";
        }
        std::vector<ShellCommand> cmds2;
        FZ_CHECK(splitShellCommands(again, &cmds2, &error) && wordsOf(cmds2) == wordsOf(cmds));
    }

    const std::string file = fuzzDir() + "/b.ini";
    fzWriteFile(file, text);
    Values model = valuesOf(ZoIni(file.c_str()));
    const int code = runBatch(file, script);
    if (fzDebug())
        std::fprintf(stderr, "exit %d\n--- script:\n%s\n--- old:\n%s\n--- now:\n%s\n---\n", code, script.c_str(),
                     text.c_str(), fzReadFile(file).c_str());
    if (code != 0) {
        FZ_CHECK(code == 2 || code == 3);
        FZ_CHECK(fzReadFile(file) == text);
        return 0;
    }
    FZ_CHECK(split);
    for (const ShellCommand& c : cmds) {
        const std::vector<std::string>& w = c.words;
        const std::string sect = modelSectName(w[1]);
        if (w[0] == "set") {
            FZ_CHECK(w.size() == 4);
            model[sect][fzLower(fzTrim(w[2]))] = w[3];
        } else if (w.size() == 3) {
            FZ_CHECK(w[0] == "del");
            model[sect].erase(fzLower(fzTrim(w[2])));
        } else {
            FZ_CHECK(w[0] == "del" && w.size() == 2);
            model.erase(sect);
        }
    }
    const Values now = valuesOf(ZoIni(file.c_str()));
    for (const auto& s : model) {
        const auto it = now.find(s.first);
        FZ_CHECK(s.second.empty() || it != now.end());
        for (const auto& e : s.second) {
            const auto v = it->second.find(e.first);
            if (fzDebug())
                std::fprintf(stderr, "[%s] [%s]: want [%s] got [%s]\n", s.first.c_str(), e.first.c_str(),
                             e.second.c_str(), v != it->second.end() ? v->second.c_str() : "(none)");
            FZ_CHECK(v != it->second.end() && readsAs(v->second, e.second));
        }
    }
    for (const auto& s : now)
        for (const auto& e : s.second) {
            const auto it = model.find(s.first);
            FZ_CHECK(it != model.end() && it->second.count(e.first));
        }
    return 0;
}
