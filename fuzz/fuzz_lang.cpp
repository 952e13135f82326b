// Fuzz harness: placeholder substitution (ZoLangSubstitute), catalogue texts
// and ZoLangErr messages against a model of the placeholder rules: "%1" to
// "%9" take an argument when there are that many, "%%" is one "%", any other
// "%" stays; an empty text gives the code and the arguments after blanks.
#include "fuzz.h"
#include "zolang.h"

#include <vector>

namespace {

std::string substitute(const std::string& code, const std::string& msg, int n, const std::vector<std::string>& args) {
    if (n < 0)
        n = 0;
    std::string r;
    if (msg.empty()) {
        r = code;
        for (int i = 0; i < n; ++i)
            r += " " + args[i];
    } else {
        for (std::size_t i = 0; i < msg.size(); ++i) {
            const char c = msg[i];
            const char d = i + 1 < msg.size() ? msg[i + 1] : 0;
            if (c == '%' && d >= '1' && d <= '9' && d - '0' <= n) {
                r += args[d - '1'];
                ++i;
            } else if (c == '%' && d == '%') {
                r += '%';
                ++i;
            } else {
                r += c;
            }
        }
    }
    return r.size() > String::MaxLength ? r.substr(0, String::MaxLength) : r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string code = in.text("abAB_", 6);
    const std::string alt = in.text("%%%123a 09", 12);
    const int nArg = int(in.byte() % 14) - 2;  // -2 .. 11
    std::vector<std::string> args(12);
    for (std::string& a : args)
        a = in.byte() % 32 == 0 ? std::string(in.u16() % 2000, 'x') : in.text("%1a ", 5);
    std::string msg = in.text("%%%%12390a ", 40);
    if (in.byte() % 16 == 0)  // long texts, cut at the limit
        for (int i = in.byte(); i > 0; --i)
            msg += "%1%2";
    const String* argp[12];
    std::vector<String> zargs;
    for (const std::string& a : args)
        zargs.push_back(toZo(a));
    for (int i = 0; i < 12; ++i)
        argp[i] = &zargs[i];
    const int nPassed = nArg < 0 ? nArg : (nArg > 10 ? 10 : nArg);
    FZ_CHECK(fromZo(ZoLangSubstitute(toZo(code), toZo(msg), nPassed, argp)) == substitute(code, msg, nPassed, args));

    // The error object holds at most ten arguments, none for a negative count.
    const int held = nArg < 0 ? 0 : (nArg > ZoLangErr::MaxArgs ? int(ZoLangErr::MaxArgs) : nArg);
    const ZoLangErr err(toZo(code), toZo(alt), nArg, zargs.data());
    FZ_CHECK(err.nArgs == held && fromZo(err.code()) == code && fromZo(err.alt) == alt);
    for (int i = 0; i < ZoLangErr::MaxArgs; ++i)
        FZ_CHECK(fromZo(err.args[i]) == (i < held ? args[i] : ""));
    const ZoLangErr copy(err);
    FZ_CHECK(fromZo(copy.msg(toZo(msg))) == substitute(code, msg.empty() ? alt : msg, held, args));
    FZ_CHECK(fromZo(err.msg(ZoTheLang())) == substitute(code, alt, held, args));
    FZ_CHECK(fromZo(copy.msg()) == code);

    // The same text from a catalogue, written between quotes so that it reads back whole.
    if (msg.size() > 1000 || code.empty())
        return 0;
    const std::string path = fuzzDir() + "/lang.ini";
    fzWriteFile(path, "[En]\n" + code + "=\"" + msg + "\"\n");
    ZoLang cat{toZo(path)};
    const ZoTheLang en = cat.lang(String(" eN "));
    FZ_CHECK(en.hasMessage(toZo(fzUpper(code))) == (msg.empty() ? 0 : 1));
    const std::string shown = msg.empty() ? (alt.empty() ? code : alt) : msg;
    FZ_CHECK(fromZo(en.txt(toZo(code), toZo(alt))) == shown);
    FZ_CHECK(fromZo(en.var(toZo(code), toZo(alt), nPassed, argp)) ==
             substitute(code, msg.empty() ? alt : msg, nPassed, args));
    FZ_CHECK(fromZo(err.msg(en)) == substitute(code, msg.empty() ? alt : msg, held, args));
    if (nPassed >= 2)
        FZ_CHECK(fromZo(en.txt(toZo(code), toZo(alt), zargs[0], zargs[1])) ==
                 substitute(code, msg.empty() ? alt : msg, 2, args));
    return 0;
}
