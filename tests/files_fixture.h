// Shared by the file tests: a fresh temporary directory for each test (and
// drive X mapped onto it), and helpers that read and write raw bytes.
#ifndef ZOUT_FILES_FIXTURE_H
#define ZOUT_FILES_FIXTURE_H

#include "str.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/zout-files-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        setenv("ZOUT_DRIVE_X", dir.c_str(), 1);
        char* cwd = getcwd(nullptr, 0);
        oldCwd = cwd;
        std::free(cwd);
    }
    void TearDown() override {
        if (chdir(oldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << oldCwd;
        unsetenv("ZOUT_DRIVE_X");
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // Host path of a name inside the directory.
    std::string host(const std::string& name) const { return dir + "/" + name; }
    String at(const std::string& name) const { return String(host(name).c_str()); }
    // The same place as a DOS name on drive X.
    static String dos(const std::string& name) {
        std::string s = "x:\\" + name;
        for (char& c : s)
            if (c == '/')
                c = '\\';
        return String(s.c_str());
    }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(host(name), std::ios::binary);
        out << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(host(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(host(name)); }

    std::string dir;
    std::string oldCwd;
};

inline std::string str(const String& s) { return std::string(s.C(), s.len()); }

// text with each LF as eol.
inline std::string withLineEnds(const std::string& text, const std::string& eol) {
    std::string out;
    for (char c : text)
        c == '\n' ? out += eol : out += c;
    return out;
}

#endif
