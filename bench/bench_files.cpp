// Text files and copying against what a C++ programmer would use instead:
// reading a 100 MB file of 80-byte lines line by line with ZoFile::getLine
// and with std::getline on a std::ifstream (once with CR LF line ends, the
// library's own, and once with LF), and copying it with ZoCopyFile and with
// cp. The files live in a fresh temporary directory, warm in the page cache.
#include "bench_util.h"

#include "zoio.h"
#include "zout.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t FileBytes = 100u << 20;
constexpr std::size_t LineBytes = 80;

struct Files {
    bench::ScratchDir scratch{"zout-bench"};
    const std::string& dir = scratch.path;
    std::string crlf = dir + "/crlf.txt", lf = dir + "/lf.txt", copy = dir + "/copy.txt";
    Files() {
        write(crlf, true);
        write(lf, false);
    }
    static void write(const std::string& name, bool cr) {
        std::mt19937 rng(5);
        std::ofstream out(name, std::ios::binary);
        std::string line;
        for (std::size_t done = 0; done < FileBytes; done += LineBytes) {
            line = bench::randomText(rng, LineBytes - 2, LineBytes - 2);
            line += cr ? "\r\n" : " \n";
            out << line;
        }
    }
};

const Files& files() {
    static const Files f;
    return f;
}

// reuse: the line variable lives outside the loop and takes each line, as
// std::getline's string does; otherwise each line is a fresh variable.
void zoutLines(benchmark::State& st, const std::string& name, bool reuse) {
    std::size_t lines = 0;
    for (auto _ : st) {
        ZoFile f(name.c_str(), "r");
        std::size_t chars = 0;
        lines = 0;
        if (reuse) {
            String line;
            while (!f.eof()) {
                line = f.getLine();
                chars += line.len();
                ++lines;
            }
        } else {
            while (!f.eof()) {
                String line = f.getLine();
                chars += line.len();
                ++lines;
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, double(lines));
}

void stdLines(benchmark::State& st, const std::string& name, bool reuse) {
    std::size_t lines = 0;
    for (auto _ : st) {
        std::ifstream in(name, std::ios::binary);
        std::size_t chars = 0;
        lines = 0;
        if (reuse) {
            std::string line;
            while (std::getline(in, line)) {
                chars += line.size();
                ++lines;
            }
        } else {
            while (in) {
                std::string line;
                if (!std::getline(in, line))
                    break;
                chars += line.size();
                ++lines;
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, double(lines));
    bench::target(st, 0.5);  // ZOUT within 2x
}

void zoutCopy(benchmark::State& st) {
    const Files& f = files();
    for (auto _ : st)
        if (!ZoCopyFile(f.lf.c_str(), f.copy.c_str()))
            st.SkipWithError("ZoCopyFile failed");
    bench::perOp(st, 1);
}

void cpCopy(benchmark::State& st) {
    const Files& f = files();
    for (auto _ : st) {
        const char* argv[] = {"cp", f.lf.c_str(), f.copy.c_str(), nullptr};
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0)
            st.SkipWithError("cp failed");
    }
    bench::perOp(st, 1);
    bench::target(st, 1 / 1.5);  // ZOUT within 1.5x
}

const bool registered = [] {
    for (bool reuse : {true, false}) {
        for (bool cr : {true, false}) {
            const std::string w = std::string("files/read 100 MB of 80-byte lines, ") + (cr ? "CR LF" : "LF") +
                                  " ends, " + (reuse ? "one line variable" : "a fresh variable per line");
            auto name = [cr] { return cr ? files().crlf : files().lf; };
            bench::add(w, "ZOUT", [=](benchmark::State& st) { zoutLines(st, name(), reuse); });
            bench::add(w, "std::getline", [=](benchmark::State& st) { stdLines(st, name(), reuse); });
        }
    }
    bench::add("files/copy a 100 MB file", "ZOUT", zoutCopy);
    bench::add("files/copy a 100 MB file", "cp", cpCopy);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
