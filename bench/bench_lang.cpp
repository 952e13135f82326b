// Logging and message texts against what a C++ programmer would use instead:
// ZoLogger with its file kept open against spdlog's basic file sink in its
// thread-safe form, as ZoLogger always is (one thread, 80-byte messages, the
// message alone and with a time stamp), and ZoLang::txt with two arguments
// against a std::map lookup followed by a hand-written substitution of "%1"
// and "%2". The files live in a fresh temporary directory. The log files are
// started afresh every million lines, outside the timing, so that the disk
// never fills; the old file is removed first, so that neither side pays for
// freeing its pages.
#include "bench_util.h"

#include "zolang.h"
#include "zologger.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr int LinesPerIteration = 10000;
constexpr int IterationsPerFile = 100;
constexpr int Messages = 200;

const bench::ScratchDir& dir() {
    static const bench::ScratchDir d("zout-bench");
    return d;
}

std::vector<std::string> lines() {
    static const std::vector<std::string> v = bench::texts(1024, 80, 80, 11);
    return v;
}

void zoutLog(benchmark::State& st, int mode) {
    const String name((dir().path + "/zout.log").c_str());
    std::vector<String> msgs;
    for (const std::string& s : lines())
        msgs.push_back(String(s.c_str()));
    ZoLogger log(name, ZoLogKeepOpen | mode);
    int iterations = 0;
    for (auto _ : st) {
        for (int i = 0; i < LinesPerIteration; ++i)
            if (log.log(msgs[i & 1023]) != ZoLogger::ZoLogNormal)
                st.SkipWithError("ZoLogger failed");
        if (++iterations % IterationsPerFile == 0) {
            st.PauseTiming();
            log.close();
            std::remove(name.C());  // the next line need not free the old file's pages
            log.init(name, ZoLogKeepOpen | mode);
            st.ResumeTiming();
        }
    }
    log.close();
    bench::perOp(st, LinesPerIteration);
}

void spdLog(benchmark::State& st, const char* pattern) {
    const std::string name = dir().path + "/spdlog.log";
    const std::vector<std::string> msgs = lines();
    auto make = [&] {
        auto l =
            std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(name, true));
        l->set_pattern(pattern);
        return l;
    };
    std::shared_ptr<spdlog::logger> log = make();
    int iterations = 0;
    for (auto _ : st) {
        for (int i = 0; i < LinesPerIteration; ++i)
            log->info(msgs[i & 1023]);
        if (++iterations % IterationsPerFile == 0) {
            st.PauseTiming();
            log.reset();
            std::remove(name.c_str());
            log = make();
            st.ResumeTiming();
        }
    }
    log->flush();
    bench::perOp(st, LinesPerIteration);
}

// ---- Message texts ----

std::string code(int i) { return "msg" + std::to_string(i); }
std::string text(int i) { return "Message " + std::to_string(i) + ": file %1 was not found in %2, try again"; }

const ZoLang& catalogue() {
    static const ZoLang* lang = [] {
        const std::string file = dir().path + "/msgs.ini";
        std::ofstream out(file, std::ios::binary);
        out << "[english]\r\n";
        for (int i = 0; i < Messages; ++i)
            out << code(i) << "=" << text(i) << "\r\n";
        out.close();
        return new ZoLang(String(file.c_str()));
    }();
    return *lang;
}

void zoutTxt(benchmark::State& st) {
    catalogue().setCurrent("english");
    std::vector<String> codes;
    for (int i = 0; i < Messages; ++i)
        codes.push_back(String(code(i).c_str()));
    const String alt("fallback %1 %2"), a1("report.txt"), a2("c:\\work");
    std::size_t chars = 0;
    for (auto _ : st)
        for (const String& c : codes) {
            String s = ZoLang::txt(c, alt, a1, a2);
            chars += s.len();
        }
    benchmark::DoNotOptimize(chars);
    bench::perOp(st, Messages);
}

std::string substitute(const std::string& t, const std::string& a1, const std::string& a2) {
    std::string out;
    out.reserve(t.size() + a1.size() + a2.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 1 < t.size()) {
            const char c = t[i + 1];
            if (c == '1' || c == '2') {
                out += c == '1' ? a1 : a2;
                ++i;
                continue;
            }
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

void mapTxt(benchmark::State& st) {
    std::map<std::string, std::string> texts;
    std::vector<std::string> codes;
    for (int i = 0; i < Messages; ++i) {
        texts[code(i)] = text(i);
        codes.push_back(code(i));
    }
    const std::string alt("fallback %1 %2"), a1("report.txt"), a2("c:\\work");
    std::size_t chars = 0;
    for (auto _ : st)
        for (const std::string& c : codes) {
            auto it = texts.find(c);
            std::string s = substitute(it != texts.end() ? it->second : alt, a1, a2);
            chars += s.size();
        }
    benchmark::DoNotOptimize(chars);
    bench::perOp(st, Messages);
    bench::target(st, 1.0);
}

const bool registered = [] {
    const std::string plain = "log/80-byte lines, file kept open";
    bench::add(plain, "ZOUT", [](benchmark::State& st) { zoutLog(st, 0); });
    bench::add(plain, "spdlog basic file sink", [](benchmark::State& st) {
        spdLog(st, "%v");
        bench::target(st, 1.0);
    });
    const std::string stamped = "log/80-byte lines with a time stamp, file kept open";
    bench::add(stamped, "ZOUT", [](benchmark::State& st) { zoutLog(st, ZoLogShowTime); });
    bench::add(stamped, "spdlog basic file sink",
               [](benchmark::State& st) { spdLog(st, "%a %b %d %H:%M:%S %Y : %v"); });
    bench::add("lang/message text with two arguments", "ZOUT", zoutTxt);
    bench::add("lang/message text with two arguments", "std::map + substitution", mapTxt);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
