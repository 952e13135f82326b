// The changes of zoini: set and del checked into Change, and made to the
// file through the library's writers, once or as one batch, atomically, in
// place (--in-place) or to a scratch copy (--dry-run).
#ifndef ZOUT_CHANGES_H
#define ZOUT_CHANGES_H

#include "tool.h"

#include <string>
#include <vector>

namespace zoini {

// One change, checked.
struct Change {
    enum Kind { Set, DelKey, DelSection } kind;
    String sec, key, val;
};

// How much --existing asks to exist.
enum Existing { NoCheck, FileMustExist, SectionMustExist, KeyMustExist };

// Stops with exit 1 when what changes name is missing from the file to the
// degree need asks (exists: whether the file does).
void requireExisting(const std::string& file, const std::string& shown, bool exists, const std::vector<Change>& changes,
                     Existing need);

// Makes the changes to the file named, in order: one change as the
// library's immediate write, several in one batch written once. False,
// with errno the cause, when the file could not be written.
bool applyChanges(const std::string& target, const std::vector<Change>& changes, bool asBatch);

enum Outcome { Unchanged, Changed, Failed };

// Makes the changes to FILE as the options say (a dry run prints the text
// it would write instead). Failed: errno is the cause.
Outcome commit(bool dryRun, bool inPlace, const std::string& file, const std::string& shown, bool exists,
               const std::vector<Change>& changes, bool asBatch);

}  // namespace zoini

#endif
