// Walking INI files in file order: range-for over the sections of a ZoIni and
// the keys of a section, against a model of random files, and after changes
// (immediate and batched) against a reading of the file they wrote.
#include "files_fixture.h"
#include "zoini.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    bool operator==(const Section& o) const { return name == o.name && keys == o.keys; }
};
using Walk = std::vector<Section>;

std::ostream& operator<<(std::ostream& os, const Section& s) {
    os << "[" << s.name << "]";
    for (const auto& kv : s.keys)
        os << " " << kv.first << "=" << kv.second;
    return os;
}

Walk walk(const ZoIni& ini) {
    Walk w;
    for (auto& s : ini) {
        w.push_back({s.name().C(), {}});
        for (const auto& [key, value] : s)
            w.back().keys.emplace_back(key.C(), value.C());
    }
    return w;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A random file and what walking it must give: sections by first header
// (its spelling), the unnamed one first when it has entries; keys by first
// line, with the spelling and value of the last.
struct RandomFile {
    std::string text;
    Walk want;

    explicit RandomFile(std::mt19937& rng) {
        const char* names[] = {"Main", "net", "Paths", "x y", "Z"};
        const char* keys[] = {"a", "B", "port", "Host Name", "k1"};
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        Walk model{{"", {}}};
        std::size_t cur = 0;
        for (int lines = pick(40); lines-- > 0;) {
            const int kind = pick(10);
            if (kind == 0) {
                text += pick(2) ? "; a comment\n" : "\n";
            } else if (kind <= 2) {
                std::string n = names[pick(5)];
                if (pick(3) == 0)
                    n = lower(n);
                text += (pick(2) ? "[" : "  [ ") + n + (pick(2) ? "]\n" : " ]  \n");
                cur = 0;
                while (cur < model.size() && (cur == 0 || lower(model[cur].name) != lower(n)))
                    ++cur;
                if (cur == model.size())
                    model.push_back({n, {}});
            } else {
                std::string k = keys[pick(5)];
                if (pick(3) == 0)
                    k = lower(k);
                const std::string v = "v" + std::to_string(pick(100));
                text += k + (pick(2) ? "=" : " = ") + v + "\n";
                auto& ks = model[cur].keys;
                std::size_t at = 0;
                while (at < ks.size() && lower(ks[at].first) != lower(k))
                    ++at;
                if (at == ks.size())
                    ks.emplace_back(k, v);
                else
                    ks[at] = {k, v};
            }
        }
        for (std::size_t i = 0; i < model.size(); ++i)
            if (i > 0 || !model[0].keys.empty())
                want.push_back(model[i]);
    }
};

class IniWalk : public TempDirTest {
protected:
    ZoIni& load(const std::string& bytes) {
        put("t.ini", bytes);
        ini.load(dos("t.ini"));
        return ini;
    }
    // The walk of the file as it stands, read afresh.
    Walk reread() const { return walk(ZoIni(dos("t.ini"))); }
    ZoIni ini;
};

TEST_F(IniWalk, SectionsAndKeysInFileOrderWithTheirNamesAsWritten) {
    load("top=1\n[Server]\nPort = 80\nHost=a\n[ zeta ]\nq=1\n[SERVER]\nport=8080\nnew=2\n[alpha]\n");
    const Walk want{{"", {{"top", "1"}}},
                    {"Server", {{"port", "8080"}, {"Host", "a"}, {"new", "2"}}},
                    {"zeta", {{"q", "1"}}},
                    {"alpha", {}}};
    EXPECT_EQ(walk(ini), want);
    // The stored names stay trimmed and lower case.
    EXPECT_STREQ(ini.GlueSections(",").C(), ",alpha,server,zeta");

    for (auto& kv : ini["server"])  // the line itself, as the section holds it
        EXPECT_EQ(&kv.val, ini["server"].GetPtr(kv.key));
    EXPECT_EQ(ZoIni::EmptyIni.begin(), ZoIni::EmptyIni.end());
    EXPECT_EQ(ZoIni::EmptySection.begin(), ZoIni::EmptySection.end());
}

TEST_F(IniWalk, RandomFilesWalkAsTheirModel) {
    std::mt19937 rng(26);
    for (int round = 0; round < 300; ++round) {
        const RandomFile f(rng);
        load(f.text);
        ASSERT_EQ(walk(ini), f.want) << f.text;
    }
}

TEST_F(IniWalk, ChangesWalkAsTheFileTheyWrote) {
    std::mt19937 rng(2026);
    const char* sects[] = {"", "Main", "net", "New One", "paths"};
    const char* keys[] = {"a", "B", "port", "extra", "k1"};
    for (int round = 0; round < 30; ++round) {
        load(RandomFile(rng).text);
        for (int step = 0; step < 12; ++step) {
            const std::string s = sects[rng() % 5], k = keys[rng() % 5];
            const int op = int(rng() % 6);
            const bool ok = op <= 3   ? ini.put(s, k, "w" + std::to_string(step))
                            : op == 4 ? ini.remove(s.empty() ? "main" : s, k)
                                      : ini.remove(s.empty() ? "net" : s);
            ASSERT_TRUE(ok);
            ASSERT_EQ(walk(ini), reread()) << "round " << round << ", step " << step << ":\n" << get("t.ini");
        }
    }
}

TEST_F(IniWalk, ABatchThatChangesRemovesAndAddsKeepsTheFilesOrder) {
    load("; top\nk=1\n[One]\nx=1\ny=2\n[Two]\na=1\n[one]\nz=3\n[Three]\nb=1\n");
    {
        ZoIniBunchUpdates batch(ini);
        EXPECT_TRUE(ini.put("two", "a", "changed"));
        EXPECT_TRUE(ini.remove("One", "y"));
        EXPECT_TRUE(ini.remove("Two"));
        EXPECT_TRUE(ini.put("three", "c", "new"));
        EXPECT_TRUE(ini.put("", "j", "new"));
        EXPECT_TRUE(ini.put("Four", "e", "2"));
        EXPECT_TRUE(ini.put("Four", "d", "1"));
        EXPECT_TRUE(ini.put("Alpha", "a", "1"));
        EXPECT_TRUE(batch.commit());
    }
    // The file has what the batch added sorted, and new headers in lower
    // case: after the sync the walk does too.
    const Walk want{{"", {{"k", "1"}, {"j", "new"}}},
                    {"One", {{"x", "1"}, {"z", "3"}}},
                    {"Three", {{"b", "1"}, {"c", "new"}}},
                    {"alpha", {{"a", "1"}}},
                    {"four", {{"d", "1"}, {"e", "2"}}}};
    EXPECT_EQ(walk(ini), want);
    EXPECT_EQ(reread(), want);
}

TEST_F(IniWalk, SectionsRemovedOrMadeAgainKeepTheListRight) {
    load("[a]\nx=1\n[b]\ny=1\n[c]\nz=1\n");
    EXPECT_TRUE(ini.remove("b"));
    EXPECT_TRUE(ini.put("B", "y", "2"));
    EXPECT_TRUE(ini.put("", "top", "1"));
    const Walk want{{"", {{"top", "1"}}}, {"a", {{"x", "1"}}}, {"c", {{"z", "1"}}}, {"B", {{"y", "2"}}}};
    EXPECT_EQ(walk(ini), want);
    EXPECT_EQ(reread(), want);
    ini.load(dos("t.ini"));  // a load empties the list and fills it again
    EXPECT_EQ(walk(ini), want);
    EXPECT_NE(ini.getNewSection("Made"), nullptr);  // an empty section is walked too
    EXPECT_EQ(walk(ini).back().name, "Made");
    EXPECT_EQ(walk(ini).size(), 5u);
}

}  // namespace
