// ZoPath's normalising and joining, and ZoOurDir. ZoOurDir::dir itself is
// defined among the ordered static objects in zostatics.cpp.
#include "zopath.h"

#include "zoname.h"

#include <string>

ZoPath::ZoPath(const String& aPath) : path(aPath) { normalize(); }

void ZoPath::add(const ZoPath& aPath) {
    const String& more = aPath.path;
    if (ZoIsFullName(more) || path.empty()) {
        path = more;
    } else if (!more.empty()) {
        if (path.C()[path.len() - 1] != '\\')
            path << "\\";
        path << more;
    }
    normalize();
}

// The working text is rest; front collects the finished part, drive first.
void ZoPath::normalize() {
    std::string rest(path.C(), path.len());
    std::string drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    const bool rooted = !rest.empty() && rest[0] == '\\';
    rest += '\\';  // so that a last "." or ".." step is met like the others

    // "\.\" becomes "\" in one pass, without looking again at what it leaves.
    std::string once;
    once.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        if (rest.compare(i, 3, "\\.\\") == 0) {
            once += '\\';
            i += 3;
        } else {
            once += rest[i++];
        }
    }
    rest.swap(once);

    std::string front;  // the finished part after the drive
    for (std::size_t p; (p = rest.find("\\..\\")) != std::string::npos;) {
        front.append(rest, 0, p);
        // What a ".." folds is a named step: the empty steps of a doubled "\"
        // and the "." steps the single pass above may leave go first.
        for (std::size_t named; (named = front.find_last_not_of('\\')) != std::string::npos;) {
            front.erase(named + 1);
            if (front == ".")
                front.clear();
            else if (front.size() >= 2 && front.compare(front.size() - 2, 2, "\\.") == 0)
                front.pop_back();
            else
                break;
        }
        if (front.empty() && !rooted) {
            // Nothing left to fold in a relative path: the ".." stays.
            front = "..";
            rest.erase(0, p + 3);
            continue;
        }
        std::size_t q = front.find_last_of('\\');
        std::string last = q == std::string::npos ? front : front.substr(q + 1);
        if (front.empty() || last == "..") {
            // A step above the start cannot be folded and stays.
            front += "\\..";
            rest.erase(0, p + 3);
        } else if (q == std::string::npos) {
            // The first step of a relative path: it goes, together with the
            // "\" (or doubled "\") after the "..", so that the rest stays relative.
            front.clear();
            const std::size_t next = rest.find_first_not_of('\\', p + 3);
            rest.erase(0, next == std::string::npos ? rest.size() : next);
            if (rest.empty())
                rest = "\\";
        } else {
            front.erase(q);
            rest.erase(0, p + 3);
        }
    }
    front += rest;
    front.pop_back();  // the "\" added above
    if (rooted && front.empty())
        front = "\\";  // folded down to the root: the root stays
    front.insert(0, drive);
    path = String(front.data(), uint16_t(front.size()));
}

void ZoOurDir::init(const String& argv0) {
    // The program's own name may come in the host's form, with "/".
    std::string name(argv0.C(), argv0.len());
    for (char& c : name)
        if (c == '/')
            c = '\\';
    String where, file;
    ZoSplitName(String(name.data(), uint16_t(name.size())), where, file);
    dir = ZoPath(ZoCurDir().lower());
    dir.add(ZoPath(where.lower()));
}
