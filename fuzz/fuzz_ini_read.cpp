// Fuzz harness: ZoIni reading arbitrary bytes, with the dialect options the
// first byte chooses. Every lookup and positional accessor must agree with
// ini_model.h's reading of the same text.
#include "ini_model.h"
#include "zoini.h"

// The model takes the library's option bits as they stand.
static_assert(ModelHash == ZoIniHashComments && ModelHeaderComments == ZoIniHeaderComments,
              "the model's dialect options are the library's");

namespace {

// Duplicate keys split the two passes: by position each entry must show its own value, while a
// lookup by name must give the one value that m.last keeps under the lower-case key.
void checkSection(const ZoIniSection& s, const ModelSection& m) {
    FZ_CHECK(s.count() == long(m.order.size()));
    FZ_CHECK(s.isEmpty() == m.order.empty());
    // Both ends are overrun by one: with two entries i takes 0 to 3, where 0 and 3 must give empty
    // strings.
    for (unsigned long i = 0; i <= m.order.size() + 1; ++i) {
        const bool in = i >= 1 && i <= m.order.size();
        FZ_CHECK(fromZo(s.nthKey(i)) == (in ? m.order[i - 1].first : ""));
        FZ_CHECK(fromZo(s.nthVal(i)) == (in ? m.order[i - 1].second : ""));
    }
    for (const auto& e : m.order) {
        const std::string& want = m.last.at(fzLower(e.first));
        FZ_CHECK(fromZo(s[toZo(e.first)]) == want);
        FZ_CHECK(fromZo(s[toZo(fzUpper(e.first))]) == want);
        const String* p = s.GetPtr(toZo(e.first));
        FZ_CHECK(p && fromZo(*p) == want);
        // Get must count the added blank as part of the key, so the fallback comes back unless the
        // model really holds that longer key.
        const std::string blank = e.first + " ";
        const auto it = m.last.find(fzLower(blank));
        FZ_CHECK(fromZo(s.Get(toZo(blank), String("\x01"))) == (it == m.last.end() ? "\x01" : it->second));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // NUL bytes lie outside the format.
    const unsigned options = size ? data[0] % 4 : 0;
    std::string text;
    for (std::size_t i = 1; i < size; ++i)
        if (data[i])
            text += char(data[i]);
    const std::string path = fuzzDir() + "/read.ini";
    fzWriteFile(path, text);
    const ModelIni model = modelReadIni(text, options);
    ZoIni ini(path.c_str(), options);
    FZ_CHECK(fromZo(ini.fileName()) == path);
    FZ_CHECK(ini.count() == long(model.size()));
    FZ_CHECK(ini.isEmpty() == model.empty());
    long n = 0;
    std::string glued;
    for (const auto& m : model) {
        ++n;
        const String* name = ini.nthName(n);
        FZ_CHECK(name && fromZo(*name) == m.first);
        const String* nm;
        const ZoIniSection* sp;
        ini.nth(n, nm, sp);
        FZ_CHECK(nm == name && sp == ini.nthSect(n));
        FZ_CHECK(sp == &ini[toZo(" \t" + fzUpper(m.first) + " ")]);
        FZ_CHECK(sp == ini.GetPtr(toZo(m.first)));
        checkSection(*sp, m.second);
        glued += (n > 1 ? "," : "") + m.first;
    }
    FZ_CHECK(ini.nthName(0) == nullptr && ini.nthName(n + 1) == nullptr && ini.nthSect(n + 1) == nullptr);
    FZ_CHECK(fromZo(ini.GlueSections(",")) == glued);
    if (model.find("\x01missing") == model.end())
        FZ_CHECK(&ini[String("\x01missing")] == &ZoIni::EmptySection);
    return 0;
}
