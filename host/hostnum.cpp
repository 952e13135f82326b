// Platform layer: strtod in the "C" locale (strtod_l), so a client's
// setlocale never changes how the library reads numbers.
#include "hostnum.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return loc;
}
}  // namespace

double hostAtof(const char* s) {
    int saved = errno;
    locale_t loc = cLocale();
    double r = loc ? strtod_l(s, nullptr, loc) : std::strtod(s, nullptr);
    errno = saved;
    return r;
}
