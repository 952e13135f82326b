// INI files against the libraries and tools a programmer would use instead,
// on a 1 MB file of 20 000 entries in 200 sections (ini_data.h): loading it,
// looking up every key (as text, and as an integer in the file's variant
// with numbers for values), walking every entry in file order, one change
// of an existing key by a whole process
// (ini_put.cpp, against git config -f and crudini), and
// 10 000 changes in one batch against SimpleIni's load, modify and save.
// Peers that are not installed are left out. The files live in a fresh
// temporary directory, warm in the page cache.
#include "bench_util.h"
#include "ini_data.h"

#include "zoini.h"

#ifdef ZOUT_BENCH_INIH
#include <INIReader.h>
#include <ini.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Files {
    bench::ScratchDir scratch{"zout-bench-ini"};
    const std::string& dir = scratch.path;
    std::string semi = write("semi.ini", ';');
    std::string hash = write("hash.ini", '#');
    std::string numbers = write("numbers.ini", ';', true);
    std::string numbersHash = write("numbers-hash.ini", '#', true);
    std::string write(const char* name, char comment, bool numberValues = false) const {
        const std::string path = dir + "/" + name;
        inidata::writeFile(path, comment, numberValues);
        return path;
    }
    std::string fresh(const char* name) const { return write(name, ';'); }
};

// Created on first use and kept until the process ends, so the files are written once and shared
// by all the workloads that only read.
const Files& files() {
    static const Files f;
    return f;
}

const std::vector<std::pair<std::string, std::string>>& pairs() {
    static const auto p = inidata::pairs();
    return p;
}

// The number of lookups in one pass over pairs(), used to give the time per key.
constexpr double Entries = inidata::Sections * inidata::PerSection;

// ---- Load ----

void zoutLoad(benchmark::State& st) {
    for (auto _ : st) {
        // The object is built and destroyed in each iteration, so its destructor is timed along
        // with the load.
        ZoIni ini(files().semi.c_str());
        benchmark::DoNotOptimize(ini.count());
    }
    bench::perOp(st, 1);
}

// ---- Lookups ----

void zoutLookups(benchmark::State& st) {
    ZoIni ini(files().semi.c_str());
    std::vector<std::pair<String, String>> keys;
    for (const auto& p : pairs())
        keys.emplace_back(p.first.c_str(), p.second.c_str());
    for (auto _ : st) {
        std::size_t chars = 0;
        for (const auto& k : keys)
            chars += ini[k.first][k.second].len();
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, Entries);
}

// Every key as an integer, in the file with numbers for values.
void zoutIntLookups(benchmark::State& st) {
    ZoIni ini(files().numbers.c_str());
    std::vector<std::pair<String, String>> keys;
    for (const auto& p : pairs())
        keys.emplace_back(p.first.c_str(), p.second.c_str());
    for (auto _ : st) {
        int64_t sum = 0;
        for (const auto& k : keys)
            sum += ini.getInt(k.first, k.second).value;
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, Entries);
}

// ---- Walking every entry in file order ----

void zoutWalk(benchmark::State& st) {
    ZoIni ini(files().semi.c_str());
    for (auto _ : st) {
        std::size_t chars = 0;
        for (const ZoIniSection& s : ini)
            for (const auto& [key, value] : s)
                chars += key.len() + value.len();
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, Entries);
}

#ifdef ZOUT_BENCH_INIH
int countEntry(void* user, const char*, const char*, const char*) {
    ++*static_cast<long*>(user);
    return 1;
}
void inihLoad(benchmark::State& st) {
    for (auto _ : st) {
        long n = 0;
        ini_parse(files().semi.c_str(), countEntry, &n);
        benchmark::DoNotOptimize(n);
    }
    bench::perOp(st, 1);
    bench::target(st, 1 / 1.5);  // within 1.5x of a parser that keeps nothing
}
void inihLookups(benchmark::State& st) {
    INIReader ini(files().semi);
    for (auto _ : st) {
        std::size_t chars = 0;
        for (const auto& k : pairs())
            chars += ini.Get(k.first, k.second, "").size();
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, Entries);
    bench::target(st, 1);
}
#endif

#ifdef ZOUT_BENCH_SIMPLEINI
void simpleLoad(benchmark::State& st) {
    for (auto _ : st) {
        CSimpleIniA ini;
        ini.LoadFile(files().semi.c_str());
        benchmark::DoNotOptimize(ini.IsEmpty());
    }
    bench::perOp(st, 1);
    bench::target(st, 1);
}
void simpleLookups(benchmark::State& st) {
    CSimpleIniA ini;
    ini.LoadFile(files().semi.c_str());
    for (auto _ : st) {
        std::size_t chars = 0;
        for (const auto& k : pairs())
            chars += std::strlen(ini.GetValue(k.first.c_str(), k.second.c_str(), ""));
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, Entries);
    bench::target(st, 1);
}
// The sections in load order, then each one's keys in load order.
void simpleWalk(benchmark::State& st) {
    CSimpleIniA ini;
    ini.LoadFile(files().semi.c_str());
    for (auto _ : st) {
        std::size_t chars = 0;
        CSimpleIniA::TNamesDepend sections;
        ini.GetAllSections(sections);
        sections.sort(CSimpleIniA::Entry::LoadOrder());
        for (const auto& s : sections) {
            CSimpleIniA::TNamesDepend keys;
            ini.GetAllKeys(s.pItem, keys);
            keys.sort(CSimpleIniA::Entry::LoadOrder());
            for (const auto& k : keys)
                chars += std::strlen(k.pItem) + std::strlen(ini.GetValue(s.pItem, k.pItem, ""));
        }
        benchmark::DoNotOptimize(chars);
    }
    bench::perOp(st, Entries);
    bench::target(st, 1);
}
#endif

#ifdef ZOUT_BENCH_GLIB
void glibLoad(benchmark::State& st) {
    for (auto _ : st) {
        GKeyFile* kf = g_key_file_new();
        if (!g_key_file_load_from_file(kf, files().hash.c_str(), G_KEY_FILE_NONE, nullptr))
            st.SkipWithError("GKeyFile failed");
        g_key_file_free(kf);
    }
    bench::perOp(st, 1);
    bench::target(st, 1);
}
void glibLookups(benchmark::State& st) {
    GKeyFile* kf = g_key_file_new();
    g_key_file_load_from_file(kf, files().hash.c_str(), G_KEY_FILE_NONE, nullptr);
    for (auto _ : st) {
        std::size_t chars = 0;
        for (const auto& k : pairs()) {
            gchar* v = g_key_file_get_value(kf, k.first.c_str(), k.second.c_str(), nullptr);
            chars += v ? std::strlen(v) : 0;
            g_free(v);
        }
        benchmark::DoNotOptimize(chars);
    }
    g_key_file_free(kf);
    bench::perOp(st, Entries);
    bench::target(st, 1);
}
GKeyFile* glibFile(const std::string& path) {
    GKeyFile* kf = g_key_file_new();
    g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr);
    return kf;
}
void glibIntLookups(benchmark::State& st) {
    GKeyFile* kf = glibFile(files().numbersHash);
    for (auto _ : st) {
        int64_t sum = 0;
        for (const auto& k : pairs()) {
            GError* error = nullptr;
            sum += g_key_file_get_integer(kf, k.first.c_str(), k.second.c_str(), &error);
            if (error)
                g_error_free(error);
        }
        benchmark::DoNotOptimize(sum);
    }
    g_key_file_free(kf);
    bench::perOp(st, Entries);
}
// The groups, then each one's keys, both in file order, and each value.
void glibWalk(benchmark::State& st) {
    GKeyFile* kf = glibFile(files().hash);
    for (auto _ : st) {
        std::size_t chars = 0;
        gchar** groups = g_key_file_get_groups(kf, nullptr);
        for (gchar** g = groups; *g; ++g) {
            gchar** keys = g_key_file_get_keys(kf, *g, nullptr, nullptr);
            for (gchar** k = keys; k && *k; ++k) {
                gchar* v = g_key_file_get_value(kf, *g, *k, nullptr);
                chars += std::strlen(*k) + (v ? std::strlen(v) : 0);
                g_free(v);
            }
            g_strfreev(keys);
        }
        g_strfreev(groups);
        benchmark::DoNotOptimize(chars);
    }
    g_key_file_free(kf);
    bench::perOp(st, Entries);
    bench::target(st, 1);
}
#endif

// ---- One change by a whole process ----

bool run(std::vector<std::string> args) {
    // The pointers lead into the strings of args, which is taken by value and not changed after
    // this loop, so they stay valid until the child has been waited for.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The key changed: one in the middle of the file.
const std::string PutSection = inidata::section(100), PutKey = inidata::key(100, 50);

// Measures one whole process per iteration, including its start. command builds the arguments from
// the path and the new value; a ratio of 0 means that no target is set, as for ZOUT itself.
void processPut(benchmark::State& st, const char* file, double ratio,
                std::vector<std::string> (*command)(const std::string&, const std::string&)) {
    const std::string path = files().fresh(file);
    long i = 0;
    // The value is "changed 1", then "changed 2" and so on, so no run finds the value it is about
    // to write already there.
    for (auto _ : st)
        if (!run(command(path, "changed " + std::to_string(++i))))
            st.SkipWithError("the command failed");
    bench::perOp(st, 1);
    if (ratio)
        bench::target(st, ratio);
}

std::vector<std::string> zoutPut(const std::string& path, const std::string& value) {
    return {ZOUT_BENCH_INI_PUT, path, PutSection, PutKey, value};
}
std::vector<std::string> gitPut(const std::string& path, const std::string& value) {
    // git names an entry by section and key joined with a dot, where the other two commands take
    // them as separate arguments.
    return {"git", "config", "-f", path, PutSection + "." + PutKey, value};
}
std::vector<std::string> crudiniPut(const std::string& path, const std::string& value) {
    return {"crudini", "--set", path, PutSection, PutKey, value};
}

// "command -v" is built into the shell, so it has to go through sh. It exits with a nonzero status
// for an unknown command, which run() turns into false.
bool have(const char* command) { return run({"sh", "-c", std::string("command -v ") + command + " >/dev/null"}); }

// ---- 10 000 changes in one batch ----

void zoutBatch(benchmark::State& st) {
    const std::string path = files().fresh("batch-zout.ini");
    long round = 0;
    for (auto _ : st) {
        ZoIni ini(path.c_str());
        ZoIniBunchUpdates batch(ini);
        const String tag(++round);
        for (std::size_t i = 0; i < pairs().size(); i += 2)
            if (!ini.put(pairs()[i].first.c_str(), pairs()[i].second.c_str(), "changed " + tag))
                st.SkipWithError("put failed");
        if (!batch.commit())
            st.SkipWithError("the batch was not written");
    }
    bench::perOp(st, 1);
}

#ifdef ZOUT_BENCH_SIMPLEINI
void simpleBatch(benchmark::State& st) {
    const std::string path = files().fresh("batch-simpleini.ini");
    long round = 0;
    for (auto _ : st) {
        CSimpleIniA ini;
        ini.LoadFile(path.c_str());
        const std::string value = "changed " + std::to_string(++round);
        for (std::size_t i = 0; i < pairs().size(); i += 2)
            ini.SetValue(pairs()[i].first.c_str(), pairs()[i].second.c_str(), value.c_str());
        if (ini.SaveFile(path.c_str()) < 0)
            st.SkipWithError("SaveFile failed");
    }
    bench::perOp(st, 1);
    bench::target(st, 1);
}
#endif

void registerAll() {
    const std::string load = "ini/load a 1 MB file (20 000 entries, 200 sections)";
    const std::string look = "ini/look up every key of the 1 MB file";
    const std::string lookInt = "ini/look up every key as an integer (the 1 MB file with numbers for values)";
    const std::string walk = "ini/range-for over every entry of the 1 MB file in file order";
    const std::string put = "ini/one put of an existing key in a 1 MB file, whole process";
    const std::string batch = "ini/10 000 puts in one batch on a 1 MB file, load to save";
    bench::add(load, "ZOUT", zoutLoad);
    bench::add(look, "ZOUT", zoutLookups);
    bench::add(lookInt, "ZOUT", zoutIntLookups);
    bench::add(walk, "ZOUT", zoutWalk);
#ifdef ZOUT_BENCH_INIH
    bench::add(load, "inih", inihLoad);
    bench::add(look, "inih INIReader", inihLookups);
#endif
#ifdef ZOUT_BENCH_SIMPLEINI
    bench::add(load, "SimpleIni", simpleLoad);
    bench::add(look, "SimpleIni", simpleLookups);
    bench::add(walk, "SimpleIni ordered key lists", simpleWalk);
#endif
#ifdef ZOUT_BENCH_GLIB
    bench::add(load, "GKeyFile", glibLoad);
    bench::add(look, "GKeyFile", glibLookups);
    bench::add(lookInt, "GKeyFile integer getter", glibIntLookups);
    bench::add(walk, "GKeyFile groups then keys", glibWalk);
#endif
    bench::add(put, "ZOUT", [](benchmark::State& st) { processPut(st, "zout.ini", 0, zoutPut); });
    if (have("git"))
        bench::add(put, "git config -f", [](benchmark::State& st) { processPut(st, "git.ini", 1, gitPut); });
    if (have("crudini"))
        bench::add(put, "crudini", [](benchmark::State& st) { processPut(st, "crudini.ini", 10, crudiniPut); });
    bench::add(batch, "ZOUT", zoutBatch);
#ifdef ZOUT_BENCH_SIMPLEINI
    bench::add(batch, "SimpleIni load-modify-save", simpleBatch);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before runMain, which would otherwise have no benchmarks of this program to run.
    registerAll();
    return bench::runMain(argc, argv);
}
