// Compiled, not run, by check-compile.sh under -Werror with both compilers in
// C++17 and C++20: every way of passing a name resolves to one overload, and
// defaults that are temporaries come back as values, lvalues by reference;
// range-for over a file and a section binds references and (key, value).
#include "zodict.h"
#include "zoini.h"
#include "zolang.h"

#include <string>
#include <string_view>
#include <type_traits>

template <class A, class B> constexpr bool same = std::is_same<A, B>::value;

void names(ZoIni& ini, const ZoIniSection& s, const String& str, const std::string& std, std::string_view sv,
           char* chars, ZoDictS& ds, ZoDict<String>& d, ZoDictI<int>& di, const ZoLang& lang, const ZoTheLang& en) {
    // Sections and keys: String, literal, char*, std::string, std::string_view.
    static_assert(same<decltype(ini[str]), const ZoIniSection&>, "");
    static_assert(same<decltype(ini["a"]), const ZoIniSection&>, "");
    static_assert(same<decltype(ini[chars]), const ZoIniSection&>, "");
    static_assert(same<decltype(ini[std]), const ZoIniSection&>, "");
    static_assert(same<decltype(ini[sv]), const ZoIniSection&>, "");
    static_assert(same<decltype(s[str]), const String&>, "");
    static_assert(same<decltype(s["k"]), const String&>, "");
    static_assert(same<decltype(s[std]), const String&>, "");
    static_assert(same<decltype(s[sv]), const String&>, "");
    static_assert(same<decltype(s.GetPtr(std)), const String*>, "");
    static_assert(same<decltype(ini.GetPtr(sv)), const ZoIniSection*>, "");
    static_assert(same<decltype(ini.Get(std)), const ZoIniSection&>, "");

    // Defaults: an lvalue by reference, a temporary by value.
    static_assert(same<decltype(s.Get("k", str)), const String&>, "");
    static_assert(same<decltype(s.Get(std, str)), const String&>, "");
    static_assert(same<decltype(s.Get("k", "d")), String>, "");
    static_assert(same<decltype(s.Get(sv, String("d"))), String>, "");
    static_assert(same<decltype(ini.Get("a", "k", str)), const String&>, "");
    static_assert(same<decltype(ini.Get(std, sv, str)), const String&>, "");
    static_assert(same<decltype(ini.Get("a", "k", "d")), String>, "");
    static_assert(same<decltype(ini.Get(std, "k", "d")), String>, "");
    static_assert(same<decltype(ZoLang::txt(str, str)), const String&>, "");
    static_assert(same<decltype(ZoLang::txt("m", str)), String>, "");
    static_assert(same<decltype(ZoLang::txt(str, "d")), String>, "");
    static_assert(same<decltype(ZoLang::txt(std, str)), String>, "");
    static_assert(same<decltype(en.txt(str, str)), const String&>, "");
    static_assert(same<decltype(en.txt(sv, "d")), String>, "");
    static_assert(same<decltype(en.txt(std, "d", "a1", str)), String>, "");
    static_assert(same<decltype(ZoLang::txt(sv, "d", "a1")), String>, "");

    // Typed values with any kind of name.
    static_assert(same<decltype(s.getInt(std)), ZoIniValue<int64_t>>, "");
    static_assert(same<decltype(ini.getBool("a", sv)), ZoIniValue<bool>>, "");
    static_assert(same<decltype(ini.getDouble(std, str)), ZoIniValue<double>>, "");
    static_assert(same<decltype(ini.getList(chars, "k", ';')), ZoIniValue<std::vector<String>>>, "");

    // Writers with mixed kinds; numbers still become their text.
    bool ok = ini.put(std, "k", "v") && ini.put("a", sv, str) && ini.put(str, str, std) && ini.put("a", "k", 5) &&
              ini.putChanged(sv, std, "v") && ini.remove(std, "k") && ini.remove(sv) && ini.remove("a", str);
    (void)ok;
    (void)ini.getNewSection(std);

    // Catalogues and dictionaries.
    (void)lang.lang(std);
    lang.setCurrent(sv);
    (void)en[std];
    (void)en.hasMessage(sv);
    (void)ZoLang::hasMessage(std);
    (void)ZoLang::var(std, str, 0, nullptr);
    ds.Put(std, "v");
    ds.Append(sv, "v", ",");
    static_assert(same<decltype(ds[std]), const String&>, "");
    static_assert(same<decltype(d[sv]), String*>, "");
    static_assert(same<decltype(d.Get(std)), String*>, "");
    (void)d.Put(std, str);
    (void)d.Remove(sv);
    (void)d.Extract(std);
    (void)di.Put(std, 1);
    static_assert(same<decltype(di[sv]), int16_t>, "");
    (void)di.Get(std, 2);
    (void)di.Extract(sv);
    // Walking: sections and lines by reference, lines as (key, value).
    for (auto& sect : ini)
        for (auto& line : sect)
            (void)line.key;
    for (const auto& [key, value] : ini[std])
        (void)(key.len() + value.len());
    static_assert(same<decltype(*ini.begin()), const ZoIniSection&>, "");
    static_assert(same<decltype(*s.begin()), const ZoIniLine&>, "");

    // The tree's positional operator stays reachable.
    static_assert(same<decltype(d[1]), String*>, "");
}

int main() { return 0; }
