// Shared by the dialog and shell tests: a fresh temporary directory whose
// answers file and record file the scripted dialog front end uses, and a
// child process run with a pseudo-terminal as its controlling terminal.
#ifndef ZOUT_DIALOG_FIXTURE_H
#define ZOUT_DIALOG_FIXTURE_H

#include "files_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

class ScriptedDialogTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("ZOUT_DIALOG_SCRIPT", host("answers").c_str(), 1);
        setenv("ZOUT_DIALOG_LOG", host("record").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZOUT_DIALOG_SCRIPT");
        unsetenv("ZOUT_DIALOG_LOG");
        TempDirTest::TearDown();
    }
    void answers(const std::string& lines) { put("answers", lines); }
    std::string record() const { return get("record"); }
};

// Runs body in a child process whose controlling terminal is a new
// pseudo-terminal, which the test reads as the screen and types into.
class PtyChild {
public:
    explicit PtyChild(const std::function<void()>& body) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        std::string slave = ptsname(master);
        pid = fork();
        if (pid == 0) {
            setsid();
            int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
            if (fd < 0)
                _exit(90);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            unsetenv("ZOUT_DIALOG_SCRIPT");
            body();
            _exit(0);
        }
    }
    ~PtyChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
    bool started() const { return pid > 0; }

    // Reads the screen until it shows text (true) or the child falls silent
    // for 20 seconds or ends (false).
    bool waitFor(const std::string& text) {
        while (screen.find(text, 0) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                return false;
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return false;
            screen.append(buf, std::size_t(n));
        }
        return true;
    }
    void type(const std::string& keys) {
        if (write(master, keys.data(), keys.size()) != ssize_t(keys.size()))
            ADD_FAILURE() << "cannot type";
    }
    // The child's exit status, waiting for its end.
    int exitCode() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The screen without carriage returns (the terminal adds one to every
    // line feed).
    std::string lines() const {
        std::string out;
        for (char c : screen)
            if (c != '\r')
                out += c;
        return out;
    }

    std::string screen;  // everything shown so far

private:
    int master = -1;
    pid_t pid = -1;
};

#endif
