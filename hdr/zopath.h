// ZoPath, a path held as text in normalised form, and ZoOurDir, the
// directory the program was started from.
//
// Normalising turns "/" into "\", drops "." steps and folds each step that a
// ".." follows. A drive ("c:") stays in front. Steps above the start stay
// ("..\..\x", "\..\x", "c:\..\x"), a trailing "\" stays, doubled "\" and
// letter case are kept. A path that folds down to its root keeps the root
// ("c:\a\.." is "c:\", "\a\.." is "\"); a relative one folds to "" ("a\..").
#ifndef ZOUT_ZOPATH_H
#define ZOUT_ZOPATH_H

#include "str.h"

class ZO_API ZoPath {
public:
    ZoPath(const String& aPath);

    operator const String&() const { return path; }
    const char* C() const { return path.C(); }

    // A full name (drive or leading "\") replaces the path, as does anything
    // added to an empty one; otherwise aPath joins it after a "\" (none is
    // doubled after a trailing one). Then normalises.
    void add(const ZoPath& aPath);
    void normalize();

protected:
    String path;
};

class ZO_API ZoOurDir {
public:
    // The program's directory from its first argument (either separator)
    // and the current directory, lower-cased and normalised.
    static void init(const String& argv0);
    static const String& get() { return dir; }

    static ZoPath dir;
};

#endif
