// Message catalogues and catalogue errors.
//
// A catalogue (ZoLang) is an INI file with one section per language; each
// entry's key is a message code and its value the message text. A text may
// hold placeholders: "%" and one digit 1-9 stands for that argument, "%%"
// for one "%"; any other "%" is plain text, and argument texts are never
// scanned themselves. A missing language, a missing code and an empty text
// behave alike: the fallback text is used, and when that is empty too, the
// code (followed by a blank and each argument, when there are arguments).
//
// ZoTheLang is a view of one language of a catalogue; it refers into the
// ZoLang it came from and must be taken again after that catalogue is loaded
// again or destroyed. ZoLang::curLang is the current language of the whole
// library, answered by ZoLang's static text functions; it is a plain object,
// so setCurrent must not run while another thread reads it.
//
// ZoLangErr is a ZoErr that carries a code, a fallback and up to MaxArgs
// argument texts instead of a finished message; the handler builds the text
// in the language of its choice. Through ZoErr::msg() it shows its code.
#ifndef ZOUT_ZOLANG_H
#define ZOUT_ZOLANG_H

#include "str.h"
#include "zoerr.h"
#include "zoini.h"

#include <cstdint>
#include <utility>

class ZoLang;

class ZO_API ZoTheLang {
public:
    // A language without messages.
    ZoTheLang();
    // The section languageSection of lang's catalogue (matched without regard
    // to case and surrounding blanks); without messages when there is none.
    ZoTheLang(const ZoLang& lang, const String& languageSection);
    ZoTheLang(const ZoTheLang& other);
    ~ZoTheLang();
    ZoTheLang& operator=(const ZoTheLang& other);

    const String& name() const { return section; }
    // The text stored for code, "" when there is none.
    const String& operator[](const String& code) const { return (*ini)[code]; }
    template <class K, ZoIfStdText<K> = 0> const String& operator[](const K& code) const { return (*ini)[code]; }

    // The text for msg, else alt when it is not empty, else msg; nothing is
    // substituted. The result refers to whichever of them it is.
    const String& txt(const String& msg ZO_LIFETIMEBOUND, const String& alt ZO_LIFETIMEBOUND) const;
    // The same text as a copy when msg or alt is a temporary ("x", a
    // String(...)) or a std::string or std::string_view, which the result
    // could otherwise outlive.
    template <class M, class A, ZoIfCopied<M, A> = 0> String txt(M&& msg, A&& alt) const {
        // Named, msg and alt are lvalues: the call ends at the reference form.
        return txt(ZoText(msg), ZoText(alt));
    }
    // The text for message (or alt) with the nArg texts of args put in.
    String var(const String& message, const String& alt, int nArg, const String** args) const;
    String txt(const String& msg, const String& alt, const String& a1) const;
    String txt(const String& msg, const String& alt, const String& a1, const String& a2) const;
    String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3) const;
    String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
               const String& a4) const;
    String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
               const String& a4, const String& a5) const;
    // 1 when the language holds a non-empty text for msg.
    int hasMessage(const String& msg) const;
    // The forms above with the code as a std::string or std::string_view.
    template <class M, class... A, std::enable_if_t<ZoIsStdText<M> && (sizeof...(A) > 0), int> = 0>
    String txt(const M& msg, const String& alt, const A&... args) const {
        return txt(ZoText(msg), alt, ZoText(args)...);
    }
    template <class M, ZoIfStdText<M> = 0>
    String var(const M& message, const String& alt, int nArg, const String** args) const {
        return var(ZoText(message), alt, nArg, args);
    }
    template <class M, ZoIfStdText<M> = 0> int hasMessage(const M& msg) const { return hasMessage(ZoText(msg)); }

private:
    const ZoIniSection* ini;
    String section;
};

class ZO_API ZoLang {
public:
    ZoIni ini;
    static ZoTheLang curLang;

    // A missing or unreadable file gives an empty catalogue.
    explicit ZoLang(const String& iniName);
    ZoLang();
    ~ZoLang();

    // Reads the catalogue again; languages taken from it must be taken again.
    void load(const String& iniName);
    ZoTheLang lang(const String& languageSection) const;
    // Makes that language the current one of the whole library.
    void setCurrent(const String& languageSection) const;
    template <class S, ZoIfStdText<S> = 0> ZoTheLang lang(const S& languageSection) const {
        return lang(ZoText(languageSection));
    }
    template <class S, ZoIfStdText<S> = 0> void setCurrent(const S& languageSection) const {
        setCurrent(ZoText(languageSection));
    }
    static ZoTheLang& current() { return curLang; }

    // The ZoTheLang text functions, answered by the current language.
    static const String& txt(const String& msg ZO_LIFETIMEBOUND, const String& alt ZO_LIFETIMEBOUND) {
        return curLang.txt(msg, alt);
    }
    // A copy for temporaries and standard texts, as ZoTheLang::txt.
    template <class M, class A, ZoIfCopied<M, A> = 0> static String txt(M&& msg, A&& alt) {
        return curLang.txt(std::forward<M>(msg), std::forward<A>(alt));
    }
    static String txt(const String& msg, const String& alt, const String& a1);
    static String txt(const String& msg, const String& alt, const String& a1, const String& a2);
    static String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3);
    static String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                      const String& a4);
    static String txt(const String& msg, const String& alt, const String& a1, const String& a2, const String& a3,
                      const String& a4, const String& a5);
    static String var(const String& msg, const String& alt, int nArg, const String** args);
    static int hasMessage(const String& msg) { return curLang.hasMessage(msg); }
    // The forms above with the code as a std::string or std::string_view.
    template <class M, class... A, std::enable_if_t<ZoIsStdText<M> && (sizeof...(A) > 0), int> = 0>
    static String txt(const M& msg, const String& alt, const A&... args) {
        return curLang.txt(msg, alt, args...);
    }
    template <class M, ZoIfStdText<M> = 0>
    static String var(const M& msg, const String& alt, int nArg, const String** args) {
        return curLang.var(msg, alt, nArg, args);
    }
    template <class M, ZoIfStdText<M> = 0> static int hasMessage(const M& msg) { return curLang.hasMessage(msg); }
};

// msg with the first nArg texts of args put in at their placeholders; when
// msg is empty, code followed by a blank and each argument. A negative nArg
// counts as none. The result is cut at String::MaxLength characters.
ZO_API String ZoLangSubstitute(const String& code, const String& msg, int nArg, const String** args);

class ZO_API ZoLangErr : public ZoErr {
public:
    enum { MaxArgs = 10 };

    ZoLangErr(const String& Msg, const String& Alt);
    ZoLangErr(const String& Msg, const String& Alt, const String& a1);
    ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2);
    ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3);
    ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3,
              const String& a4);
    ZoLangErr(const String& Msg, const String& Alt, const String& a1, const String& a2, const String& a3,
              const String& a4, const String& a5);
    // The first NArgs strings of Args, NArgs held to 0..MaxArgs.
    ZoLangErr(const String& Msg, const String& Alt, int NArgs, const String* Args);
    ZoLangErr(const ZoLangErr& other);
    ZoLangErr& operator=(const ZoLangErr& other);
    ~ZoLangErr();

    const String& code() const { return message; }
    using ZoErr::msg;  // the code alone
    // The text of lang for the code, else alt, with the arguments put in.
    String msg(const ZoTheLang& lang) const;
    // text (alt when text is empty) with the arguments put in.
    String msg(const String& text) const;

    String alt;
    String args[MaxArgs];  // the ones past nArgs are empty
    int16_t nArgs;

private:
    void argPointers(const String** p) const;
};

[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt);
[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt, const String& a1);
[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2);
[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2,
                                     const String& a3);
[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2,
                                     const String& a3, const String& a4);
[[noreturn]] ZO_API void ZoLangThrow(const String& errMsg, const String& alt, const String& a1, const String& a2,
                                     const String& a3, const String& a4, const String& a5);

#endif
