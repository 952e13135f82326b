// Fuzz harness: ZoPath and the name functions. The name functions are checked
// against models of their rules ("/" separates as "\" does); a normalised
// path must name the same place as the text it came from (steps resolved the
// way the host resolves them: empty and "." steps vanish, ".." takes the step
// before it, or stays in a relative path and vanishes at a root), keep its
// drive and whether it is rooted, and hold no "/".
#include "fuzz.h"
#include "zopath.h"
#include "zout.h"

#include <vector>

namespace {

struct Resolved {
    std::string drive;
    bool rooted = false;
    std::vector<std::string> steps;
    bool operator==(const Resolved& o) const { return drive == o.drive && rooted == o.rooted && steps == o.steps; }
};

// The drive is taken from the front only when drive is true.
Resolved resolve(std::string p, bool drive = true) {
    Resolved r;
    if (drive && p.size() >= 2 && p[1] == ':') {
        r.drive = p.substr(0, 2);
        p.erase(0, 2);
    }
    for (char& c : p)
        if (c == '/')
            c = '\\';
    r.rooted = !p.empty() && p[0] == '\\';
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('\\', i);
        if (j == std::string::npos)
            j = p.size();
        const std::string step = p.substr(i, j - i);
        if (step == "..") {
            if (!r.steps.empty() && r.steps.back() != "..")
                r.steps.pop_back();
            else if (!r.rooted)
                r.steps.push_back(step);
        } else if (!step.empty() && step != ".") {
            r.steps.push_back(step);
        }
        i = j + 1;
    }
    return r;
}

// Names take "/" wherever they take "\".
bool isSep(char c) { return c == '\\' || c == '/'; }
std::size_t lastSep(const std::string& s) { return s.find_last_of("\\/"); }
// The separator to add to a name: the last one it uses, else "\".
std::string sepOf(const std::string& s) {
    const std::size_t at = lastSep(s);
    return at != std::string::npos && s[at] == '/' ? "/" : "\\";
}

bool isFull(const std::string& s) { return (s.size() >= 2 && s[1] == ':') || (!s.empty() && isSep(s[0])); }

void checkNormal(const std::string& in, const std::string& out) {
    if (fzDebug())
        std::fprintf(stderr, "[%s] -> [%s]\n", in.c_str(), out.c_str());
    // A "/" may stand only in a drive ("/:" is taken as one, as it stands).
    FZ_CHECK(out.find('/', in.size() >= 2 && in[1] == ':' ? 2 : 0) == std::string::npos);
    // The result keeps the drive of the text, and only that: a relative
    // path may fold down to a step that looks like a drive ("x\..\c:y").
    const Resolved want = resolve(in);
    FZ_CHECK(out.compare(0, want.drive.size(), want.drive) == 0);
    Resolved got = resolve(out.substr(want.drive.size()), false);
    got.drive = want.drive;
    FZ_CHECK(got == want);
}

void checkNames(const std::string& name) {
    String dir, fil, ext;
    ZoSplitName(toZo(name), dir, fil);
    const std::size_t slash = lastSep(name);
    std::string wantDir = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string wantFil = slash == std::string::npos ? name : name.substr(slash + 1);
    if (wantDir.size() == 2 && wantDir[1] == ':')
        wantDir += name[slash];
    FZ_CHECK(fromZo(dir) == wantDir && fromZo(fil) == wantFil);
    ZoSplitName(toZo(name), dir, fil, ext);
    const std::size_t dot = wantFil.rfind('.');
    FZ_CHECK(fromZo(dir) == wantDir);
    FZ_CHECK(fromZo(fil) == (dot == std::string::npos ? wantFil : wantFil.substr(0, dot)));
    FZ_CHECK(fromZo(ext) == (dot == std::string::npos ? "" : wantFil.substr(dot + 1)));
    FZ_CHECK(fromZo(ZoExtension(toZo(name))) == fromZo(ext));
    FZ_CHECK(ZoIsFullName(toZo(name)) == (isFull(name) ? 1 : 0));

    String with = toZo(name), without = toZo(name);
    ZoLastSlash(1, with);
    ZoLastSlash(0, without);
    const bool ends = !name.empty() && isSep(name.back());
    FZ_CHECK(fromZo(with) == (ends ? name : name + sepOf(name)));
    FZ_CHECK(fromZo(without) == (ends ? name.substr(0, name.size() - 1) : name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const char* alphabet = "ab.\\/:..\\\\";
    const std::string a = in.text(alphabet, 24), b = in.text(alphabet, 24);
    const std::string d = in.text("ab.\\/", 6), f = in.text("ab.\\/", 6), e = in.text("ab.", 3);

    ZoPath pa{toZo(a)}, pb{toZo(b)};
    const std::string na = fromZo(pa), nb = fromZo(pb);
    checkNormal(a, na);
    checkNormal(b, nb);
    // Joining: a full name or an empty base gives the added path alone.
    ZoPath joined = pa;
    joined.add(pb);
    const std::string want = isFull(nb) || na.empty() ? nb
                             : nb.empty()             ? na
                                                      : na + (na.back() == '\\' ? "" : "\\") + nb;
    FZ_CHECK(fromZo(joined) == fromZo(ZoPath(toZo(want))));

    checkNames(a);
    checkNames(na);
    const std::string full = d + (!d.empty() && !isSep(d.back()) && (f.empty() || !isSep(f[0])) ? sepOf(d) : "") + f +
                             (e.empty() ? "" : "." + e);
    FZ_CHECK(fromZo(ZoFullName(toZo(d), toZo(f), toZo(e))) == full);
    return 0;
}
