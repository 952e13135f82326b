// The shared library as a client sees it: exported data is one copy for all,
// the interface is exported and the internals are not.
#include "str.h"
#include "zoerr.h"
#include "zosema.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

namespace {
// RTLD_NOLOAD gives a handle only if the library is already in the process, so the lookups see the
// copy this program runs with and never load a second one. Otherwise the result is null, which the
// tests assert against before using it.
void* library() {
    static void* handle = dlopen(ZOUT_LIB_PATH, RTLD_NOW | RTLD_NOLOAD);
    return handle;
}
}  // namespace

TEST(Exports, InterfaceIsExportedAndInternalsAreNot) {
    ASSERT_NE(library(), nullptr) << dlerror();
    // dlsym compares raw symbol names, so C++ entries are spelled mangled; changing a parameter
    // type changes the string needed here.
    const char* exported[] = {
        "_ZN6String11EmptyStringE",      // String::EmptyString
        "_ZN6ZoLock8lockFlagE",          // ZoLock::lockFlag
        "_ZN8ZoLocker1eE",               // ZoLocker::e
        "_Z10ZoCheckNewPv",              // ZoCheckNew(void*)
        "_ZN5ZoMemnwEmSt11align_val_t",  // ZoMem::operator new, aligned
        "_ZN5ZoIni8EmptyIniE",           // ZoIni::EmptyIni
        "_ZN5ZoIni12EmptySectionE",      // ZoIni::EmptySection
        "_ZN6ZoLang7curLangE",           // ZoLang::curLang
        "_Z5ZoLogRK6String",             // ZoLog(const String&)
    };
    for (const char* name : exported)
        EXPECT_NE(dlsym(library(), name), nullptr) << name;
    const char* hidden[] = {
        "_ZN12ChunkSetType12allocateSlowERtRPhS0_",  // the string storage
        "_ZN9ZoMemHeap7classOfEm",                   // the heap's internals
        "_Z14hostAllocBlockv",                       // the platform layer
        "theDebugLog",                               // reached through ZoLog only
    };
    // A lookup also gives null for a name that exists nowhere, so these spellings must follow the
    // declarations.
    for (const char* name : hidden)
        EXPECT_EQ(dlsym(library(), name), nullptr) << name;
}

TEST(Exports, ClientsSeeTheLibrarysStaticObjectsBuilt) {
    EXPECT_TRUE(String::EmptyString.empty());
    EXPECT_STREQ(String::EmptyString.C(), "");
    EXPECT_TRUE(ZoLock::lockFlag);
}

TEST(Exports, ErrorsCrossTheLibraryBoundary) {
    try {
        ZoThrow("from the library");
    } catch (const ZoErr& e) {
        // Getting here needs both sides of the boundary to agree on ZoErr's type information.
        EXPECT_STREQ(e.msg().CString(), "from the library");
        return;
    }
    FAIL();
}

TEST(Exports, ShellHelpersHavePlainNamesForC) {
    ASSERT_NE(library(), nullptr) << dlerror();
    for (const char* name : {"ZoRunWait", "ZoAwaken", "ZoForEachWin"})
        EXPECT_NE(dlsym(library(), name), nullptr) << name;
    // Unlike the three above, this one keeps its C++ name, which encodes three unsigned shorts and
    // a long.
    EXPECT_NE(dlsym(library(), "_Z12ZoDialogProctttl"), nullptr);
}

TEST(Exports, ModuleDirectoryOfTheLibrary) {
    std::string lib = ZOUT_LIB_PATH;
    // Resolves symbolic links and relative parts; the buffer is malloc'ed, hence the free below.
    char* real = realpath(lib.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    std::string folder(real);
    free(real);
    // For example, /opt/lib/libzout.so becomes c:/opt/lib, then c:\opt\lib, with no trailing
    // backslash.
    folder = "c:" + folder.substr(0, folder.find_last_of('/'));
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    EXPECT_STREQ(ZoModuleDir("zout").C(), folder.c_str());
    EXPECT_STREQ(ZoModuleDir("ZOUT").C(), folder.c_str());
    // Case is ignored, but a mere prefix of the name gives an empty string.
    EXPECT_STREQ(ZoModuleDir("zou").C(), "");
}
