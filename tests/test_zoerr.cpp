// ZoErr and the raising functions.
#include "zoerr.h"

#include "hosttext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {
String thrownBy(const char* msg) {
    try {
        ZoThrow(msg);
    } catch (const ZoErr& e) {
        return e.msg();
    }
    return "nothing thrown";
}
}  // namespace

TEST(ZoThrow, ReplacesOnlyTheFirstPercentS) {
    hostSetErrno(ENOENT);
    const std::string err = std::strerror(ENOENT);
    struct Case {
        const char* msg;
        std::string want;
    } cases[] = {
        {"open a: %s!", "open a: " + err + "!"},
        {"%s%s", err + "%s"},
        {"%s tail", err + " tail"},
        {"plain text", "plain text"},
        {"100% sure", "100% sure"},
        {"ends with %", "ends with %"},
    };
    for (const Case& c : cases) {
        hostSetErrno(ENOENT);
        EXPECT_EQ(thrownBy(c.msg).CString(), c.want) << c.msg;
    }
    hostSetErrno(ENOENT);
    EXPECT_EQ(thrownBy(nullptr).CString(), err);
    hostSetErrno(0);
    EXPECT_EQ(thrownBy("x%s").CString(), "x" + std::string(std::strerror(0)));
}

TEST(ZoThrow, StringFormAppliesTheSameRule) {
    hostSetErrno(EACCES);
    try {
        ZoThrow(String("a %s b"));
        FAIL();
    } catch (const ZoErr& e) {
        EXPECT_EQ(e.msg().CString(), "a " + std::string(std::strerror(EACCES)) + " b");
    }
}

TEST(ZoErr, CopiesOwnTheirMessage) {
    ZoErr a("first");
    ZoErr b(a);
    a.message = "changed";
    EXPECT_STREQ(b.msg().CString(), "first");
    b = a;
    EXPECT_STREQ(b.msg().CString(), "changed");
    EXPECT_NE(a.msg().CString(), b.msg().CString());
}

TEST(ZoCheckNew, PassesPointersAndThrowsOutOfMemoryOnNull) {
    int x;
    EXPECT_EQ(ZoCheckNew(&x), &x);
    try {
        ZoCheckNew(static_cast<void*>(nullptr));
        FAIL();
    } catch (const ZoErr& e) {
        EXPECT_STREQ(e.msg().CString(), "Out of memory");
    }
}
