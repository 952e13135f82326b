// Running out of memory at every allocation of representative workloads:
// for each n the n-th host allocation (and every later one) fails, the
// workload must end in ZoErr "Out of memory", leak nothing (LeakSanitizer
// checks at exit in the sanitised build), and leave every object consistent
// and usable: running the workload again without the failure on the very
// same objects gives what an undisturbed run gives. The file workloads leave
// no descriptor open either.
#include "files_fixture.h"
#include "hostmem.h"
#include "strlist.h"
#include "zobtree.h"
#include "zodict.h"
#include "zoerr.h"
#include "zoini.h"
#include "zolang.h"
#include "zomemint.h"
#include "zout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <string>

// The library's non-throwing allocations fail with the host's.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (hostFailThisAlloc())
        return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (hostFailThisAlloc())
        return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}

namespace {
// Set for workloads that must not use the standard library's allocations
// themselves: the platform layer's std::string and std::vector then fail too.
bool plainNewFails = false;
}  // namespace

void* operator new(std::size_t n) {
    if (plainNewFails && hostFailThisAlloc())
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would see free() take what operator new gave.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs work with the n-th allocation failing, for n = 0, 1, ... until it
// completes and reports success; after each run check(done) inspects the
// objects. A work that reports a failure without throwing (a write refused
// for want of memory in the platform layer) counts as not done. Returns the
// allocation count.
int sweep(const std::function<bool()>& work, const std::function<void(bool)>& check) {
    for (int n = 0;; ++n) {
        bool threw = false, ok = false;
        ZoMemHeap::releaseThreadCaches();  // so that the run takes what it needs from the host
        hostFailAllocsFrom(n);
        try {
            ok = work();
        } catch (const ZoErr& e) {
            hostFailNextAllocs(0);
            threw = true;
            EXPECT_EQ(str(e.msg()), "Out of memory") << "allocation " << n;
        } catch (...) {
            hostFailNextAllocs(0);
            threw = true;
            ADD_FAILURE() << "allocation " << n << ": an exception other than ZoErr";
        }
        hostFailNextAllocs(0);
        const bool done = ok && !threw;
        SCOPED_TRACE("allocation " + std::to_string(n) + (done ? ": done" : " failed"));
        check(done);
        if (done || ::testing::Test::HasFatalFailure()) {
            ::testing::Test::RecordProperty("allocations", n);
            return n;
        }
        if (n > 20000) {
            ADD_FAILURE() << "the workload never completes";
            return n;
        }
    }
}

// Every section's order list and dictionary agree, and the positional
// accessors cover the sections.
void expectConsistent(const ZoIni& ini) {
    for (long i = 1; i <= ini.count(); ++i) {
        const ZoIniSection* s = ini.nthSect(i);
        ASSERT_TRUE(s && ini.nthName(i));
        EXPECT_EQ(ini.GetPtr(*ini.nthName(i)), s);
        for (long k = 1; k <= s->count(); ++k)
            EXPECT_NE(s->GetPtr(s->nthKey(k)), nullptr) << str(s->nthKey(k));
        EXPECT_LE(s->ini.Count(), s->count());
    }
    EXPECT_EQ(ini.nthSect(ini.count() + 1), nullptr);
}

// Memory as text: each section's entries in key order.
std::string sorted(const ZoIni& ini) {
    std::string out;
    for (long i = 1; i <= ini.count(); ++i) {
        const ZoIniSection& s = *ini.nthSect(i);
        out += "[" + str(*ini.nthName(i)) + "]";
        std::map<std::string, std::string> byKey;
        for (const auto& [key, value] : s)
            byKey[str(key.lower())] = str(value);
        for (const auto& e : byKey)
            out += " " + e.first + "=" + e.second;
    }
    return out;
}

}  // namespace

TEST(OutOfMemory, StringOperations) {
    String a, b, c, d, e;
    StringList list;
    auto work = [&] {
        a = "one two three";
        a << String('x', 3000);  // a slot of a larger size class
        b = a.replace("two", "2").upper();
        c = b.substr(3, 40).hex();
        d = DoubleToString(-1234.5678) + c.hextostr().lower();
        e = String('y', 20000).segment(5, 15000);
        list.Parse(a + " four five", String());
        list.Sort();
        return true;
    };
    const int count = sweep(work, [&](bool done) {
        // Each string holds a whole value, old or new, and all are usable.
        for (const String* s : {&a, &b, &c, &d, &e})
            EXPECT_EQ(std::strlen(s->C()), s->len());
        list.Gather(String(","));
        if (!done)
            work();
        EXPECT_EQ(str(b.left(12)), "ONE 2 THREEX");
        EXPECT_EQ(str(d.left(14)), "-1234.5678e 2 ");
        EXPECT_EQ(e.len(), 14996);
        EXPECT_EQ(list.Count(), 5);
    });
    EXPECT_GT(count, 3);
}

TEST(OutOfMemory, TreesAndDictionaries) {
    ZoDictS dict(CaseInsensitiveTrimmed);
    ZoBTreeI<int, String> tree(1);
    std::map<std::string, std::string> want;
    // Enough entries, and values long enough, that the pools grow many times.
    const int n = 3000;
    auto value = [](int k) { return "value" + std::to_string(k) + std::string(k % 200, 'v'); };
    for (int k = 0; k < n; ++k)
        if (k % 3)
            want["key" + std::to_string(k)] = value(k);
    auto work = [&] {
        for (int k = 0; k < n; ++k) {
            dict.Put(String(("KEY" + std::to_string(k)).c_str()), String(value(k).c_str()));
            tree.Put(int16_t(k), String(std::to_string(k).c_str()));
        }
        for (int k = 0; k < n; k += 3) {
            dict.Remove(String(("key" + std::to_string(k)).c_str()));
            tree.Remove(int16_t(k));
        }
        ZoDictS copy(CaseInsensitiveTrimmed);
        copy.MergeWith(dict);
        return true;
    };
    const int count = sweep(work, [&](bool done) {
        // Ordered, counted and reachable by key and by position.
        const String* prev = nullptr;
        for (int32_t i = 1; i <= dict.Count(); ++i) {
            const String* k = dict.KeyAt(i);
            ASSERT_NE(k, nullptr);
            if (prev) {
                EXPECT_LT(*prev, *k);
            }
            EXPECT_EQ(dict.Get(*k), dict.At(i));
            prev = k;
        }
        EXPECT_EQ(dict.At(dict.Count() + 1), nullptr);
        for (int32_t i = 1; i <= tree.Count(); ++i) {
            if (i > 1) {
                EXPECT_LT(tree.KeyAt(i - 1), tree.KeyAt(i));
            }
            EXPECT_EQ(tree.Get(tree.KeyAt(i)), tree.At(i));
        }
        if (!done)
            work();
        ASSERT_EQ(dict.Count(), int32_t(want.size()));
        int32_t i = 0;
        for (const auto& kv : want) {
            ++i;
            EXPECT_EQ(str(*dict.KeyAt(i)), kv.first);
            EXPECT_EQ(str(*dict.At(i)), kv.second);
        }
        EXPECT_EQ(tree.Count(), n - (n + 2) / 3);
    });
    EXPECT_GE(count, 2);  // the pools take large blocks from the host
}

class OutOfMemoryFiles : public TempDirTest {
protected:
    static std::ptrdiff_t openDescriptors() {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    }
};

TEST_F(OutOfMemoryFiles, IniLoadPutAndBatchedSync) {
    const std::string original = "; settings\r\n[a]\r\nkeep=1\r\nx=0\r\n\r\n[b]\r\ny=2\r\n";
    std::string text = original;
    for (int k = 0; k < 40; ++k)
        text += "n" + std::to_string(k) + "=" + std::string(k, 'v') + "\r\n";
    ZoIni ini;
    auto work = [&] {
        ini.load(dos("t.ini"));
        bool ok = ini.put("a", "x", "1");
        ZoIniBunchUpdates batch(ini);
        for (int k = 0; k < 20; ++k)
            EXPECT_TRUE(ini.put("c", ("k" + std::to_string(k)).c_str(), std::string(k, 'w').c_str()));
        EXPECT_TRUE(ini.remove("b", "y"));
        EXPECT_TRUE(ini.put("a", "x", "2"));
        return batch.sync() && ok;
    };
    put("t.ini", text);
    work();
    const std::string wantMemory = sorted(ini), wantPath = host("want.ini");
    put("want.ini", get("t.ini"));
    ini.load(String());
    put("t.ini", text);
    int count = sweep(work, [&](bool done) {
        expectConsistent(ini);
        // The file is whole: it parses and keeps what no change touched.
        const std::string now = get("t.ini");
        EXPECT_EQ(now.substr(0, 24), "; settings\r\n[a]\r\nkeep=1\r");
        EXPECT_FALSE(exists("t.ini.lock"));
        if (!done) {
            EXPECT_TRUE(work());
        }
        EXPECT_EQ(sorted(ini), wantMemory);
        // A batch cut short was written by the load that began the run
        // again, so the new keys may stand in two runs: the same entries.
        EXPECT_EQ(sorted(ZoIni(dos("t.ini"))), sorted(ZoIni(String(wantPath.c_str()))));
        ini.load(String());
        put("t.ini", text);
    });
    EXPECT_GT(count, 10);
}

TEST_F(OutOfMemoryFiles, CatalogueLookup) {
    put("msg.ini", "[en]\r\nhello=Hello %1, this is %2\r\n[de]\r\nhello=Hallo %1\r\n");
    ZoLang cat;
    String out, viaErr;
    auto work = [&] {
        cat.load(dos("msg.ini"));
        const ZoTheLang en = cat.lang(String("EN"));
        out = en.txt(String("HELLO"), String("Hi %1"), String('n', 3000), String("me"));
        const ZoLangErr err(String("hello"), String("alt"), String("you"), String("us"));
        const ZoLangErr copy(err);
        viaErr = copy.msg(en);
        return true;
    };
    int count = sweep(work, [&](bool done) {
        if (!done)
            work();
        EXPECT_EQ(str(out), "Hello " + std::string(3000, 'n') + ", this is me");
        EXPECT_EQ(str(viaErr), "Hello you, this is us");
    });
    EXPECT_GT(count, 3);
}

TEST_F(OutOfMemoryFiles, ABatchEndingWithoutMemory) {
    // The scope object's sync runs in a destructor: running out of memory
    // there must not end the program, and the batch stays pending.
    for (int n = 0; n < 40; ++n) {
        put("t.ini", "[a]\r\nx=1\r\n");
        ZoIni ini(dos("t.ini"));
        {
            ZoIniBunchUpdates batch(ini);
            EXPECT_TRUE(ini.put("a", "x", "2"));
            hostFailAllocsFrom(n);
        }
        hostFailNextAllocs(0);
        const std::string now = get("t.ini");
        if (ini.changesPending()) {
            EXPECT_EQ(now, "[a]\r\nx=1\r\n") << n;
            EXPECT_TRUE(ini.doSyncBunch());
        }
        EXPECT_EQ(get("t.ini"), "[a]\r\nx=2\r\n") << n;
    }
}

TEST_F(OutOfMemoryFiles, ProfileFunctions) {
    // Every failure is the function's own: 0 and "" from the writer and the
    // key list, "Out of memory" from ZoGetFromIni; no lock file stays.
    std::string text = "; profile\r\n[a]\r\nx=1\r\n";
    for (int k = 0; k < 40; ++k)
        text += "k" + std::to_string(k) + "=" + std::string(k, 'v') + "\r\n";
    text += "\r\n[b]\r\ny=2\r\n";
    put("p.ini", text);
    const String file = dos("p.ini");
    String value, keys;
    int set = 0;
    const std::ptrdiff_t descriptors = openDescriptors();
    auto work = [&] {
        plainNewFails = true;
        set = ZoSetIntoIni(file, "a", "x", "2") + ZoSetIntoIni(file, "c", "new", "3");
        keys = ZoGetKeysFromIni(file, "b", ",");
        value = ZoGetFromIni(file, "a", "k39", "none");
        plainNewFails = false;
        return set == 2 && keys.len() > 0;
    };
    const int count = sweep(work, [&](bool done) {
        plainNewFails = false;
        EXPECT_FALSE(exists("p.ini.lock"));
        EXPECT_EQ(openDescriptors(), descriptors);
        const std::string now = get("p.ini");
        // The file is the old text, or the old text with one or both changes.
        EXPECT_EQ(now.substr(0, 18), "; profile\r\n[a]\r\nx=");
        EXPECT_EQ(now.find("[c]") == std::string::npos, now.size() <= text.size());
        if (!done)
            work();
        EXPECT_EQ(set, 2);
        EXPECT_STREQ(keys.C(), "y");
        EXPECT_EQ(str(value), std::string(39, 'v'));
        put("p.ini", text);
    });
    EXPECT_GT(count, 5);
}
