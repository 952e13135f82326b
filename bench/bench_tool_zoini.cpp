// The zoini program against other command-line INI editors, as whole
// processes: one `set` of an existing key in the middle of a 1 MB file
// (20 000 entries in 200 sections, comments between), started, run and
// waited for. Each tool edits its own copy of the file, and each round sets
// another value, so that every run really writes. Peers missing from PATH
// are left out.
#include "bench_util.h"
#include "ini_data.h"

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

// The key each tool sets, in the middle of the file.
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

// Runs argv with its output discarded; true when it exited with 0.
bool runQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = 0;
    bool ok = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
              WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    return ok;
}

// One command-line editor: the command line that sets section100's key50
// of file to value.
struct Tool {
    const char* impl;
    const char* program;
    double target;  // 0: ZOUT itself
    std::vector<std::string> (*command)(const std::string& file, const std::string& value);
};

const Tool tools[] = {
    {"ZOUT", ZOINI_PATH, 0,
     [](const std::string& f, const std::string& v) {
         return std::vector<std::string>{ZOINI_PATH, "set", f, Section, Key, v};
     }},
    {"git config -f", "git", 1.0,
     [](const std::string& f, const std::string& v) {
         return std::vector<std::string>{"git", "config", "-f", f, Section + "." + Key, v};
     }},
    {"crudini --set", "crudini", 1.0,
     [](const std::string& f, const std::string& v) {
         return std::vector<std::string>{"crudini", "--set", f, Section, Key, v};
     }},
};

void setOneKey(benchmark::State& st, const Tool& tool) {
    std::string file = fixture().file(std::to_string(&tool - tools));
    long round = 0;
    for (auto _ : st) {
        if (!runQuietly(tool.command(file, "value of round " + std::to_string(round++)))) {
            st.SkipWithError((std::string(tool.impl) + " failed").c_str());
            break;
        }
    }
    bench::perOp(st, 1);
    if (tool.target > 0)
        bench::target(st, tool.target);
}

const bool registered = [] {
    for (const Tool& t : tools)
        if (t.target == 0 || onPath(t.program))
            bench::add("zoini/set one key in a 1 MB file (whole process)", t.impl,
                       [&t](benchmark::State& st) { setOneKey(st, t); });
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
