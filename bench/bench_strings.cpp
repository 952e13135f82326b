// String against std::string: building, copying and destroying; appending;
// comparing, searching, replacing, trimming and lower-casing; a std::vector
// of them grown and sorted. Both sides get the same texts and do the same
// work per operation.
#include "bench_util.h"

#include "str.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using bench::add;
using bench::perOp;
using bench::target;

// The six characters that isspace accepts in the C locale; stdTrim strips them from both ends.
const char* const White = " \t\n\v\f\r";

// One operation: a string built from a zero-terminated text, a copy of it,
// and both destroyed. Strings are kept until the batch ends, as a program
// that builds a table of them would.
template <class S> void buildCopyDestroy(benchmark::State& st, const std::vector<std::string>& in) {
    // Both vectors get their full capacity before timing starts, so the loop measures work on the
    // strings and not the growth of the vectors that hold them.
    std::vector<S> built, copies;
    built.reserve(in.size());
    copies.reserve(in.size());
    for (auto _ : st) {
        for (const std::string& t : in)
            built.emplace_back(t.c_str());
        copies.assign(built.begin(), built.end());
        benchmark::DoNotOptimize(copies.data());
        // Clearing destroys the strings inside the timed loop, as the operation demands, but keeps
        // the capacity, so the next iteration again fills storage that is already there.
        built.clear();
        copies.clear();
    }
    perOp(st, double(in.size()));
}

// Fresh strings, each grown by `perString` appends of a character, until
// 10^5 appends are done (a String holds at most 64490 characters).
constexpr int Appends = 100000;

void appendCharZout(benchmark::State& st) {
    for (auto _ : st) {
        // Ten strings of 100000 / 10 = 10000 characters each make up the 10^5 appends that perOp
        // is told about. Each string starts empty and is destroyed within the timing, so its
        // buffer growth and release count too.
        for (int r = 0; r < 10; ++r) {
            String s;
            for (int i = 0; i < Appends / 10; ++i)
                s += char('a' + i % 26);
            benchmark::DoNotOptimize(s.CString());
        }
    }
    perOp(st, Appends);
}

void appendCharStd(benchmark::State& st) {
    for (auto _ : st) {
        for (int r = 0; r < 10; ++r) {
            std::string s;
            for (int i = 0; i < Appends / 10; ++i)
                s += char('a' + i % 26);
            benchmark::DoNotOptimize(s.data());
        }
    }
    perOp(st, Appends);
    target(st, 1.0);
}

// Pieces of 5 to 15 characters, 5000 to a string.
template <class S> void appendPiece(benchmark::State& st, const std::vector<S>& pieces, bool isPeer) {
    for (auto _ : st) {
        for (int r = 0; r < 20; ++r) {
            S s;
            // The index wraps round the pieces, so a few of them serve all the appends; the vector
            // must not be empty, or the remainder would divide by zero.
            for (int i = 0; i < Appends / 20; ++i)
                s += pieces[std::size_t(i) % pieces.size()];
            benchmark::DoNotOptimize(&s);
        }
    }
    perOp(st, Appends);
    if (isPeer)
        target(st, 1.0);
}

// Texts for the text operations, with a few characters of white space
// around each one for trimming.
struct OpTexts {
    // Parallel vectors: entry i of each one comes from the same text. The compare and contains
    // loops rely on this when they pair plain[i] with differingLast[i] or tails[i].
    std::vector<std::string> plain, padded, differingLast, tails;
};

OpTexts opTexts(const bench::TextSize& z) {
    OpTexts t;
    t.plain = bench::texts(z.count, z.lo, z.hi, 7);
    for (const std::string& s : t.plain) {
        t.padded.push_back(" \t " + s + " \r\n");
        std::string d = s;
        // Flipping the lowest bit always yields a different character and leaves the length alone,
        // for example 'b' (98) becomes 'c' (99). The text must not be empty, since back() needs a
        // last character.
        d.back() = char(d.back() ^ 1);
        t.differingLast.push_back(d);
        // Each text needs at least six characters. With five, size() - 6 would wrap round to a
        // huge unsigned value and substr would throw std::out_of_range.
        t.tails.push_back(s.substr(s.size() - 6));
    }
    return t;
}

// Converts through c_str(), so both sides are built from the same zero-terminated texts. This runs
// while the benchmarks are being registered, so its cost is in no timing.
template <class S> std::vector<S> as(const std::vector<std::string>& v) {
    std::vector<S> out;
    for (const std::string& s : v)
        out.emplace_back(s.c_str());
    return out;
}

// Counts the occurrences first and reserves the result's final size, as
// String::replace takes its result's buffer once.
std::string stdReplace(const std::string& s, const std::string& from, const std::string& to) {
    // The search resumes behind each hit, so hits don't overlap and both passes find the same
    // ones. The pattern must not be empty: find would then return the same position again and
    // again, and the loop would not end.
    std::size_t hits = 0;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + from.size()))
        ++hits;
    std::string out;
    // Taking away the removed characters first can't underflow, because hits that don't overlap
    // fit into the text. For "a b c" with " " replaced by ", " this gives 5 - 2 * 1 + 2 * 2 = 7,
    // the length of "a, b, c".
    out.reserve(s.size() - hits * from.size() + hits * to.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    // Copies what follows the last hit; without any hit pos is still 0 and this is the whole text.
    out.append(s, pos, std::string::npos);
    return out;
}

std::string stdTrim(const std::string& s) {
    // A text that is empty or all white space has no such position and comes back empty. Otherwise
    // the second search must succeed as well, with e >= b. For " \t ab \r\n", b is 3 and e is 4,
    // so two characters are kept.
    std::size_t b = s.find_first_not_of(White);
    if (b == std::string::npos)
        return std::string();
    std::size_t e = s.find_last_not_of(White);
    return s.substr(b, e - b + 1);
}

std::string stdLower(const std::string& s) {
    std::string r(s);
    // One unsigned comparison tests both ends of the range: 'Q' - 'A' is 16, so 32 is added and
    // 'q' results, while '@' - 'A' is -1, which turns into a huge unsigned number and leaves the
    // character as it is. Only the ASCII capitals change.
    std::transform(r.begin(), r.end(), r.begin(), [](char c) { return unsigned(c - 'A') < 26u ? char(c + 32) : c; });
    return r;
}

// 10^5 copies of the texts pushed onto a vector that starts empty, and the
// vector destroyed: every growth moves (or, without a move, copies) the
// strings already in it.
constexpr std::size_t VectorCount = 100000;

template <class S> void vectorGrowth(benchmark::State& st, const std::vector<S>& texts) {
    for (auto _ : st) {
        // No reserve here on purpose of the measurement: the reallocations are what is timed,
        // along with one copy of a text per push_back. std::vector moves its elements on growth
        // only if their move constructor is noexcept or they can't be copied; otherwise it copies
        // them.
        std::vector<S> v;
        for (std::size_t i = 0; i < VectorCount; ++i)
            v.push_back(texts[i % texts.size()]);
        benchmark::DoNotOptimize(v.data());
    }
    perOp(st, double(VectorCount));
}

// A copy of 10^5 texts in random order, sorted with std::sort (the copy is
// not timed); one operation is one string's share of the sort.
template <class S> void vectorSort(benchmark::State& st, const std::vector<S>& unsorted) {
    std::vector<S> v;
    for (auto _ : st) {
        st.PauseTiming();
        // Restores the random order before each sort; without it, every iteration after the first
        // would sort a vector that is already in order.
        v = unsorted;
        st.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    perOp(st, double(unsorted.size()));
}

void registerVectorOps() {
    auto medium = bench::texts(1000, 40, 100, 41);
    // The benchmarks run only after this function has returned, so the lambdas capture shared
    // pointers by value and thereby keep the texts alive. Copies of a lambda share one vector
    // instead of duplicating 1000 or 10^5 strings.
    auto zMedium = std::make_shared<std::vector<String>>(as<String>(medium));
    auto sMedium = std::make_shared<std::vector<std::string>>(medium);
    const std::string grow = "strings/std::vector growth, 10^5 medium strings";
    add(grow, "ZOUT", [=](benchmark::State& st) { vectorGrowth<String>(st, *zMedium); });
    add(grow, "std::string", [=](benchmark::State& st) { vectorGrowth<std::string>(st, *sMedium); });
    auto unsorted = bench::texts(VectorCount, 5, 15, 43);
    auto zUnsorted = std::make_shared<std::vector<String>>(as<String>(unsorted));
    auto sUnsorted = std::make_shared<std::vector<std::string>>(unsorted);
    const std::string sort = "strings/std::sort of 10^5 short strings";
    add(sort, "ZOUT", [=](benchmark::State& st) { vectorSort<String>(st, *zUnsorted); });
    add(sort, "std::string", [=](benchmark::State& st) { vectorSort<std::string>(st, *sUnsorted); });
}

void registerTextOps(const bench::TextSize& z) {
    const std::string g = "strings/";
    const std::string size = z.name;
    OpTexts t = opTexts(z);
    auto zPlain = std::make_shared<std::vector<String>>(as<String>(t.plain));
    auto zDiff = std::make_shared<std::vector<String>>(as<String>(t.differingLast));
    auto zPadded = std::make_shared<std::vector<String>>(as<String>(t.padded));
    auto zTails = std::make_shared<std::vector<String>>(as<String>(t.tails));
    auto sPlain = std::make_shared<std::vector<std::string>>(t.plain);
    auto sDiff = std::make_shared<std::vector<std::string>>(t.differingLast);
    auto sPadded = std::make_shared<std::vector<std::string>>(t.padded);
    auto sTails = std::make_shared<std::vector<std::string>>(t.tails);
    // A plain number that the lambdas can copy, as t is gone by the time they run. It fits every
    // row below, because opTexts adds one entry to each vector per text.
    const double n = double(t.plain.size());

    // Equal but for the last character: the whole text is compared.
    add(g + "compare " + size, "ZOUT", [=](benchmark::State& st) {
        for (auto _ : st)
            for (std::size_t i = 0; i < zPlain->size(); ++i)
                benchmark::DoNotOptimize((*zPlain)[i].compare((*zDiff)[i], 1));
        perOp(st, n);
    });
    add(g + "compare " + size, "std::string", [=](benchmark::State& st) {
        for (auto _ : st)
            for (std::size_t i = 0; i < sPlain->size(); ++i)
                benchmark::DoNotOptimize((*sPlain)[i].compare((*sDiff)[i]));
        perOp(st, n);
        target(st, 1.0);
    });

    // The last six characters: found at the end of the text.
    add(g + "contains " + size, "ZOUT", [=](benchmark::State& st) {
        for (auto _ : st)
            for (std::size_t i = 0; i < zPlain->size(); ++i)
                benchmark::DoNotOptimize((*zPlain)[i].contains((*zTails)[i]));
        perOp(st, n);
    });
    add(g + "contains " + size, "std::string", [=](benchmark::State& st) {
        for (auto _ : st)
            for (std::size_t i = 0; i < sPlain->size(); ++i)
                benchmark::DoNotOptimize((*sPlain)[i].find((*sTails)[i]));
        perOp(st, n);
        target(st, 1.0);
    });

    // Every space becomes ", ".
    add(g + "replace " + size, "ZOUT", [=](benchmark::State& st) {
        // Pattern and replacement are built once, ahead of the timed loop, so only replace itself
        // and the life of its result are measured.
        const String from(" "), to(", ");
        for (auto _ : st)
            for (const String& s : *zPlain) {
                String r = s.replace(from, to);
                benchmark::DoNotOptimize(r.CString());
            }
        perOp(st, n);
    });
    add(g + "replace " + size, "std::string", [=](benchmark::State& st) {
        const std::string from(" "), to(", ");
        for (auto _ : st)
            for (const std::string& s : *sPlain) {
                std::string r = stdReplace(s, from, to);
                benchmark::DoNotOptimize(r.data());
            }
        perOp(st, n);
        target(st, 1.0);
    });

    add(g + "trim " + size, "ZOUT", [=](benchmark::State& st) {
        for (auto _ : st)
            for (const String& s : *zPadded) {
                // The result is created and destroyed inside the loop, so obtaining and releasing
                // its storage is part of the operation on both sides.
                String r = s.trim();
                benchmark::DoNotOptimize(r.CString());
            }
        perOp(st, n);
    });
    add(g + "trim " + size, "std::string", [=](benchmark::State& st) {
        for (auto _ : st)
            for (const std::string& s : *sPadded) {
                std::string r = stdTrim(s);
                benchmark::DoNotOptimize(r.data());
            }
        perOp(st, n);
        target(st, 1.0);
    });

    add(g + "lower " + size, "ZOUT", [=](benchmark::State& st) {
        for (auto _ : st)
            for (const String& s : *zPlain) {
                String r = s.lower();
                benchmark::DoNotOptimize(r.CString());
            }
        perOp(st, n);
    });
    add(g + "lower " + size, "std::string", [=](benchmark::State& st) {
        for (auto _ : st)
            for (const std::string& s : *sPlain) {
                std::string r = stdLower(s);
                benchmark::DoNotOptimize(r.data());
            }
        perOp(st, n);
        target(st, 1.0);
    });
}

const bool registered = [] {
    for (const bench::TextSize& z : bench::textSizes) {
        auto in = std::make_shared<std::vector<std::string>>(bench::texts(z.count, z.lo, z.hi, 1));
        const std::string w = std::string("strings/build+copy+destroy ") + z.name;
        // Compares the characters of the name, not the pointers. The size named "short" is timed
        // for both sides but gets no target.
        const bool hasTarget = std::strcmp(z.name, "short") != 0;
        add(w, "ZOUT", [in](benchmark::State& st) { buildCopyDestroy<String>(st, *in); });
        add(w, "std::string", [in, hasTarget](benchmark::State& st) {
            buildCopyDestroy<std::string>(st, *in);
            if (hasTarget)
                target(st, 1.0);
        });
    }

    add("strings/append a character 10^5 times", "ZOUT", appendCharZout);
    add("strings/append a character 10^5 times", "std::string", appendCharStd);
    auto pieces = bench::texts(100, 5, 15, 3);
    auto zPieces = std::make_shared<std::vector<String>>(as<String>(pieces));
    auto sPieces = std::make_shared<std::vector<std::string>>(pieces);
    add("strings/append a short piece 10^5 times", "ZOUT",
        [zPieces](benchmark::State& st) { appendPiece<String>(st, *zPieces, false); });
    add("strings/append a short piece 10^5 times", "std::string",
        [sPieces](benchmark::State& st) { appendPiece<std::string>(st, *sPieces, true); });

    // Only the second and third sizes get the text operations, while the loop above covers all
    // sizes for building and copying. Whatever sizes are chosen here must have texts of at least
    // six characters, which opTexts cuts off as tails.
    registerTextOps(bench::textSizes[1]);
    registerTextOps(bench::textSizes[2]);
    registerVectorOps();
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
