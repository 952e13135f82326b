// The zoini program against other command-line INI editors, as whole
// processes, started, run and waited for, on the INI benchmarks' 1 MB file
// (20 000 entries in 200 sections, comments between):
// - one `set` of an existing key in the middle of the file;
// - a batch of 1 000 sets of existing keys, 5 in each section: one
//   `zoini batch`, against one `crudini --merge` of the same entries (this
//   crudini takes one --set a call) and against 1 000 `git config -f` calls;
// - the whole file printed as JSON (`zoini list --format=json`), against
//   `crudini --get --format=ini` of the whole file.
// Each tool edits its own copy of the file, and each round sets other
// values, so that every run really writes. Peers missing from PATH are left
// out.
#include "bench_util.h"
#include "ini_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The key each single set sets, in the middle of the file.
const std::string Section = inidata::section(100), Key = inidata::key(100, 50);

struct Fixture {
    bench::ScratchDir scratch{"zoini-bench"};
    const std::string& dir = scratch.path;
    // A fresh copy of the 1 MB file for one tool.
    std::string file(const std::string& tool) const {
        std::string name = dir + "/" + tool + ".ini";
        inidata::writeFile(name, ';');
        return name;
    }
    // A file of the text, for standard input.
    std::string input(const std::string& name, const std::string& text) const {
        std::string path = dir + "/" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return path;
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        std::string candidate = dirs.substr(from, to - from) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// Runs argv with standard input from the file input (or /dev/null) and its
// output discarded; true when it exited with 0.
bool runQuietly(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = 0;
    bool ok = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
              WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

// One side of a workload: what it runs for one iteration on its own copy of
// the file, in round r.
struct Side {
    const char* impl;
    const char* program;
    double target;  // 0: ZOUT itself, or no target
    bool (*run)(const std::string& file, long r);
};

void runSide(benchmark::State& st, const Side& side) {
    const std::string file = fixture().file(std::to_string(reinterpret_cast<std::uintptr_t>(&side)));
    long round = 0;
    for (auto _ : st) {
        if (!side.run(file, round++)) {
            st.SkipWithError((std::string(side.impl) + " failed").c_str());
            break;
        }
    }
    bench::perOp(st, 1);
    if (side.target > 0)
        bench::target(st, side.target);
}

std::string value(long r) { return "value of round " + std::to_string(r); }

// ---- One set ----

const Side setSides[] = {
    {"ZOUT", ZOINI_PATH, 0,
     [](const std::string& f, long r) {
         return runQuietly({ZOINI_PATH, "set", f, Section, Key, value(r)});
     }},
    {"git config -f", "git", 1.5,
     [](const std::string& f, long r) {
         return runQuietly({"git", "config", "-f", f, Section + "." + Key, value(r)});
     }},
    {"crudini --set", "crudini", 20,
     [](const std::string& f, long r) {
         return runQuietly({"crudini", "--set", f, Section, Key, value(r)});
     }},
};

// ---- A batch of 1 000 sets ----

// The keys of the batch: 5 in each section.
std::vector<std::pair<std::string, std::string>> batchKeys() {
    std::vector<std::pair<std::string, std::string>> keys;
    for (int s = 0; s < inidata::Sections; ++s)
        for (int k = 0; k < 5; ++k)
            keys.emplace_back(inidata::section(s), inidata::key(s, k * 20 + 7));
    return keys;
}

// The input files of two rounds that set other values, by round parity.
struct BatchInputs {
    std::string script[2], ini[2];
    BatchInputs() {
        for (int p = 0; p < 2; ++p) {
            std::string s, i, last;
            for (const auto& k : batchKeys()) {
                s += "set " + k.first + " " + k.second + " '" + value(p) + "'\n";
                if (k.first != last)
                    i += "[" + k.first + "]\n";
                last = k.first;
                i += k.second + " = " + value(p) + "\n";
            }
            script[p] = fixture().input("batch" + std::to_string(p), s);
            ini[p] = fixture().input("merge" + std::to_string(p) + ".ini", i);
        }
    }
};

const BatchInputs& batchInputs() {
    static const BatchInputs in;
    return in;
}

const Side batchSides[] = {
    {"ZOUT", ZOINI_PATH, 0,
     [](const std::string& f, long r) {
         return runQuietly({ZOINI_PATH, "batch", f}, batchInputs().script[r % 2]);
     }},
    {"crudini --merge", "crudini", 5,
     [](const std::string& f, long r) {
         return runQuietly({"crudini", "--merge", f}, batchInputs().ini[r % 2]);
     }},
    {"1000 git config -f", "git", 100,
     [](const std::string& f, long r) {
         for (const auto& k : batchKeys())
             if (!runQuietly({"git", "config", "-f", f, k.first + "." + k.second, value(r % 2)}))
                 return false;
         return true;
     }},
};

// ---- The whole file as JSON ----

const Side jsonSides[] = {
    {"ZOUT", ZOINI_PATH, 0,
     [](const std::string& f, long) {
         return runQuietly({ZOINI_PATH, "list", "--format=json", f});
     }},
    {"crudini --get --format=ini", "crudini", 0,
     [](const std::string& f, long) {
         return runQuietly({"crudini", "--get", "--format=ini", f});
     }},
};

template <std::size_t N> void addSides(const char* workload, const Side (&sides)[N]) {
    for (const Side& s : sides)
        if (std::string(s.impl) == "ZOUT" || onPath(s.program))
            bench::add(workload, s.impl, [&s](benchmark::State& st) { runSide(st, s); });
}

const bool registered = [] {
    addSides("zoini/set one key in a 1 MB file (whole process)", setSides);
    addSides("zoini/batch of 1000 sets in a 1 MB file (whole process)", batchSides);
    addSides("zoini/the whole 1 MB file as JSON (whole process)", jsonSides);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
