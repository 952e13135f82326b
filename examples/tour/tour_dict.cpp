// Tour: dictionaries. The same words go into a case-insensitive trimmed
// dictionary and a case-sensitive one, which are then listed by position.
#include "tour.h"

#include "zodict.h"

#include <cstdio>

namespace {

void list(const char* title, const ZoDictS& d) {
    std::printf("%s: %ld entries\n", title, long(d.Count()));
    // Positions count from 1, so the loop includes Count() itself.
    for (int32_t i = 1; i <= d.Count(); ++i) {
        const String* key;
        const String* val;
        d.KeyValAt(i, key, val);
        std::printf("  %ld. \"%s\" = %s\n", long(i), key->CString(), val->CString());
    }
}

}  // namespace

void tourDict() {
    std::printf("== dictionaries\n");
    const char* words[][2] = {{"Apple", "red"}, {" banana ", "yellow"}, {"APPLE", "green"}, {"cherry", "dark"}};

    ZoDictS blind(CaseInsensitiveTrimmed);
    ZoDictS exact(CaseSensitive);
    for (auto& w : words) {
        // Put answers 1 for a new key and 0 for a replaced value. "APPLE" meets "Apple" here, so
        // this dictionary ends with 3 entries and the case-sensitive one with 4.
        int added = blind.Put(w[0], w[1]);
        exact.Put(w[0], w[1]);
        std::printf("put \"%s\": %s\n", w[0], added ? "new key" : "replaced");
    }
    list("case-insensitive, trimmed", blind);
    list("case-sensitive", exact);

    // The key matches " banana " once trimmed and case-blind, so its value grows from "yellow" to
    // "yellow, ripe". The lookup of "plum" below gives an empty text and adds no entry.
    blind.Append("BANANA", "ripe", ", ");
    std::printf("lookup of \"Banana\": %s; of \"plum\": \"%s\"\n", blind["Banana"].CString(), blind["plum"].CString());
    std::printf("keys glued: %s\n", blind.GlueKeys(" + ").CString());
}
