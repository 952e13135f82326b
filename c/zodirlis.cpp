// ZoDirList over the platform layer's directory search, and ZoFileExists.
// The host search lives in fileInfo.ff_reserved and ends with the list.
#include "zodirlis.h"

#include "hostfile.h"
#include "zoname.h"
#include "zotime.h"

#include <cstring>

namespace {

// Read-only, hidden, system, directory and archive entries; no volume labels.
constexpr int SearchMask = 0x37;

// Leaves ff_reserved alone, because it holds the running search that next() goes on with. The name
// is copied at the full size of ff_name, so rec.name must be at least that large.
void copyRecord(const HostFindRecord& rec, ffblk* info) {
    info->ff_attrib = rec.attrib;
    info->ff_ftime = rec.time;
    info->ff_fdate = rec.date;
    info->ff_fsize = rec.size;
    std::memcpy(info->ff_name, rec.name, sizeof info->ff_name);
}

}  // namespace

ZoDirList::ZoDirList(const String& path) : fileInfo(), okFlag(0) { init(path, "*.*"); }

ZoDirList::ZoDirList(const String& dir, const String& wildCard) : fileInfo(), okFlag(0) { init(dir, wildCard); }

ZoDirList::~ZoDirList() {
    endSearch();
    okFlag = 0;
}

void ZoDirList::endSearch() {
    hostFindClose(static_cast<HostFind*>(fileInfo.ff_reserved));
    // Clearing the handle keeps the destructor from closing the same search again after next() has
    // reached the end.
    fileInfo.ff_reserved = nullptr;
}

void ZoDirList::init(const String& dir, const String& wildCard) {
    endSearch();
    // An empty wildCard makes dir the whole pattern, which is how ZoFileExists looks for a single
    // name.
    String pattern = wildCard.empty() ? dir : ZoFullName(dir, wildCard, String());
    HostFindRecord rec;
    HostFind* f = hostFindFirst(pattern.C(), SearchMask, &rec);
    fileInfo.ff_reserved = f;
    okFlag = f != nullptr;
    if (f)
        copyRecord(rec, &fileInfo);
}

void ZoDirList::next() {
    if (!okFlag)
        return;
    HostFindRecord rec;
    if (hostFindNext(static_cast<HostFind*>(fileInfo.ff_reserved), &rec)) {
        copyRecord(rec, &fileInfo);
    } else {
        // The last record stays in fileInfo, so the getters test okFlag before they read it, and
        // further calls to next() return at once.
        okFlag = 0;
        endSearch();
    }
}

String ZoDirList::fileName() const { return okFlag ? String(fileInfo.ff_name) : String(); }

int32_t ZoDirList::fileSize() const { return okFlag ? fileInfo.ff_fsize : 0; }

int32_t ZoDirList::modTime() const {
    if (!okFlag)
        return 0;
    uint16_t d = fileInfo.ff_fdate;
    uint16_t t = fileInfo.ff_ftime;
    // Date and time are packed bit fields, with years counted from 1980 and seconds halved. For
    // example, d = 22639 gives 44, 3 and 15, so 2024-03-15; t = 28079 gives 13, 45 and 15, so
    // 13:45:30. Odd seconds cannot be represented.
    ZoTime local(int16_t(1980 + (d >> 9)), int16_t((d >> 5) & 15), int16_t(d & 31), int16_t(t >> 11),
                 int16_t((t >> 5) & 63), int16_t(2 * (t & 31)), Local);
    return local.tick();
}

int ZoFileExists(const String& FileName) {
    const char* n = FileName.C();
    // A drive root such as "C:\" is tested by listing its contents, so the answer is 1 when at
    // least one entry matches. The length test comes first, so that n[1] and n[2] are within the
    // string.
    if (FileName.len() == 3 && n[1] == ':' && (n[2] == '\\' || n[2] == '/'))
        return ZoDirList(FileName, "*.*").ok() ? 1 : 0;
    return ZoDirList(FileName, String()).ok() ? 1 : 0;
}
