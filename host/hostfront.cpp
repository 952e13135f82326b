// Platform layer: the scripted, terminal and absent front ends of dialogs
// and message boxes. See hostfront.h, and docs/internals.md for the platform
// layer's files that hold more than system calls.
#include "hostfront.h"

#include "hostfd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string readAll(const char* path) {
    std::string out;
    bool missing;
    hostReadAll(path, &out, &missing);
    return out;
}

// Line breaks and backslashes written as \n, \r and \\, so that a record is one line.
std::string oneLine(const std::string& s) {
    // Doubling the backslash keeps a record unambiguous: a line break becomes \n, while a
    // backslash followed by the letter n becomes \\n.
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Joins the texts with line breaks, adding one only once q holds something, so empty texts at the
// front leave no leading break. "Name?" and "Size?" become two lines here, which oneLine then
// folds into one for the log.
std::string questionOf(const HostDialogView& v) {
    std::string q;
    for (const auto& t : v.texts)
        q += (q.empty() ? "" : "\n") + t.text;
    return q;
}

// The default HostAnswer carries ok false and final true, so each dialog is cancelled and the
// caller is told that asking again would bring nothing new.
class NoFrontEnd : public HostFrontEnd {
public:
    HostAnswer ask(const HostDialogView&) override { return HostAnswer{}; }
    int tell(const std::string&, const std::string&, const std::vector<int>& buttons) override { return buttons[0]; }
};

// ---- Scripted ----

std::mutex scriptLock;
// Kept outside the front end because hostChooseFrontEnd builds a new object on each call; a count
// held in the object would hand out the first answer every time. Guarded by scriptLock.
std::map<std::string, std::size_t> answersTaken;  // by answers file

class ScriptFrontEnd : public HostFrontEnd {
public:
    explicit ScriptFrontEnd(const char* file) : path(file) {}

    HostAnswer ask(const HostDialogView& v) override {
        // Held until the record is written, so that within this process the log lists dialogs in
        // the order in which they took their answers.
        std::lock_guard<std::mutex> hold(scriptLock);
        std::string text = readAll(path.c_str());
        // The count moves on even when the script has no answer left for this dialog. The file is
        // read afresh each time, so the count is a position among its answers, not a byte offset.
        std::size_t want = answersTaken[path]++;
        std::string answer;
        bool found = false;
        std::size_t seen = 0;
        for (std::size_t at = 0; at < text.size() && !found;) {
            std::size_t nl = text.find('\n', at);
            std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
                continue;
            // Only lines that survive the skipping above are counted. With want 1 and the lines "#
            // start", "ok A", "cancel", the comment is passed over, "ok A" raises seen to 1 and
            // "cancel" is taken.
            if (seen++ == want) {
                answer = line;
                found = true;
            }
        }
        HostAnswer a;
        // The blank after "ok" is part of the match, so "okay" cancels. "ok" and "ok " both give
        // empty text, and further blanks after the first belong to the text.
        if (answer == "ok" || answer.compare(0, 3, "ok ") == 0) {
            a.ok = true;
            a.text = answer.size() > 3 ? answer.substr(3) : std::string();
        }
        record("dialog " + oneLine(v.caption) + ": " + oneLine(questionOf(v)) +
               (v.hasEdit ? " [" + oneLine(v.edit) + "]" : std::string()) + " -> " +
               (a.ok ? "ok " + oneLine(a.text) : std::string("cancel")));
        return a;
    }

    int tell(const std::string& caption, const std::string& text, const std::vector<int>& buttons) override {
        std::lock_guard<std::mutex> hold(scriptLock);
        record("message " + oneLine(caption) + ": " + oneLine(text));
        // The default button is returned without touching answersTaken, so a box between two
        // dialogs does not shift their answers. The list must not be empty.
        return buttons[0];
    }

private:
    static void record(const std::string& line) {
        const char* log = std::getenv("ZOUT_DIALOG_LOG");
        if (!log || !*log)
            return;
        // Append mode puts each record at the current end of the file, even when several processes
        // share the log. A log that cannot be opened is passed over and the dialog goes on.
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0)
            return;
        hostWriteAll(fd, line + "\n");
        close(fd);
    }

    std::string path;
};

// ---- Terminal ----

std::mutex terminalLock;  // one dialog on the terminal at a time

class TerminalFrontEnd : public HostFrontEnd {
public:
    explicit TerminalFrontEnd(int terminal) : fd(terminal) {}
    ~TerminalFrontEnd() override { close(fd); }

    HostAnswer ask(const HostDialogView& v) override {
        std::lock_guard<std::mutex> hold(terminalLock);
        // Declared after the lock, so it is destroyed first: the settings are back before another
        // dialog can take the terminal and save them as its own starting point.
        Raw raw(fd);
        std::string screen = "\r\n";
        if (v.caption.find_first_not_of(' ') != std::string::npos)
            screen += "== " + v.caption + " ==\r\n";
        for (const auto& t : v.texts)
            screen += shown(t);
        screen += "(Enter: " + v.okText + ", Esc: " + v.cancelText + ")\r\n";
        std::string line = v.hasEdit ? v.edit : std::string();
        screen += "> " + line;
        hostWriteAll(fd, screen);
        HostAnswer a;
        // A user at the terminal can be asked again, so a cancel by Escape is not final; only the
        // end of input below makes it so.
        a.final = false;
        for (;;) {
            int c = readKey();
            if (c == '\r' || c == '\n') {
                a.ok = true;
                a.text = line;
                break;
            }
            if (c == Escape)
                break;
            // Byte 4 is Ctrl-D, which arrives as plain input in raw mode. On a line that holds
            // text it matches no branch below and is ignored.
            if (c == EndOfInput || (c == 4 && line.empty())) {
                a.final = true;
                break;
            }
            if (c == 3) {  // Ctrl-C: interrupt as the terminal would, with its settings back
                // The settings must be back before the signal is raised, because the process may
                // end there without running destructors. When a handler returns instead, the
                // dialog ends as cancelled and the destructor's second restore does nothing.
                raw.restore();
                raise(SIGINT);
                break;
            }
            if (c == 0x7F || c == 8) {
                eraseLast(&line);
            } else if (c == 0x15) {
                while (!line.empty())
                    eraseLast(&line);
            } else if (c >= 0x20 && c != 0x7F) {
                line += char(c);
                hostWriteAll(fd, std::string(1, char(c)));
            }
        }
        hostWriteAll(fd, "\r\n");
        return a;
    }

    int tell(const std::string& caption, const std::string& text, const std::vector<int>& buttons) override {
        std::lock_guard<std::mutex> hold(terminalLock);
        Raw raw(fd);
        std::string screen = "\r\n";
        if (caption.find_first_not_of(' ') != std::string::npos)
            screen += "== " + caption + " ==\r\n";
        for (char ch : text)
            screen += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        screen += "\r\n[Enter]";
        hostWriteAll(fd, screen);
        int result = buttons[0];
        for (;;) {
            int c = readKey();
            if (c == '\r' || c == '\n' || c == EndOfInput)
                break;
            if (c == Escape) {
                // Escape gives 2 only when the box has a button with that identifier; otherwise
                // the default stays the result, so the caller never gets a button the box lacks.
                for (int b : buttons)
                    if (b == 2)
                        result = 2;
                break;
            }
            if (c == 3) {
                raw.restore();
                raise(SIGINT);
                break;
            }
        }
        hostWriteAll(fd, "\r\n");
        return result;
    }

private:
    // Negative values cannot collide with input, since readKey returns bytes as 0 to 255.
    enum { Escape = -2, EndOfInput = -1 };

    // The terminal without line editing, echo and signal keys while a dialog
    // reads it; the settings come back when it is done.
    class Raw {
    public:
        explicit Raw(int terminal) : fd(terminal) {
            if (tcgetattr(fd, &saved) != 0)
                return;
            termios t = saved;
            t.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
            t.c_iflag &= ~tcflag_t(ICRNL | IXON);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            active = tcsetattr(fd, TCSANOW, &t) == 0;
        }
        ~Raw() { restore(); }
        void restore() {
            if (active)
                tcsetattr(fd, TCSANOW, &saved);
            active = false;
        }

    private:
        int fd;
        termios saved{};
        bool active = false;
    };

    std::string shown(const HostDialogView::Text& t) const {
        std::string out;
        unsigned rows = 0;
        // Stops at the rows the box has room for: "a\nb\nc" with rows 2 shows a and b. Comparing
        // with <= lets an empty text still produce one blank row.
        for (std::size_t at = 0; at <= t.text.size() && rows < t.rows; ++rows) {
            std::size_t nl = t.text.find('\n', at);
            std::string row = t.text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (!row.empty() && row.back() == '\r')
                row.pop_back();
            out += t.shaded ? "\x1b[30;47m" + row + "\x1b[0m\r\n" : row + "\r\n";
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
        return out;
    }

    void eraseLast(std::string* line) {
        if (line->empty())
            return;
        line->pop_back();
        hostWriteAll(fd, "\b \b");
    }

    bool readByte(unsigned char* c, int waitMs) {
        if (waitMs >= 0) {
            // A timeout and a failed poll both count as no byte. A negative waitMs skips the poll,
            // and the read below blocks.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                return false;
        }
        for (;;) {
            ssize_t n = read(fd, c, 1);
            if (n == 1)
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    // A byte of input; Escape for the Escape key alone (the sequence a
    // function key sends is swallowed), EndOfInput at the end.
    int readKey() {
        for (;;) {
            unsigned char c;
            if (!readByte(&c, -1))
                return EndOfInput;
            if (c != 0x1B)
                return c;
            // A function key sends its bytes right behind the escape byte, so 50 ms of silence
            // means the Escape key was pressed alone.
            if (!readByte(&c, 50))
                return Escape;
            // Swallows up to the closing letter or "~", or until 10 ms pass without a byte. The up
            // arrow, ESC [ A, is consumed whole and the outer loop waits for the next key.
            if (c == '[' || c == 'O')
                while (readByte(&c, 10))
                    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '~')
                        break;
        }
    }

    int fd;
};

}  // namespace

std::unique_ptr<HostFrontEnd> hostChooseFrontEnd() {
    const char* script = std::getenv("ZOUT_DIALOG_SCRIPT");
    if (script && *script)
        return std::make_unique<ScriptFrontEnd>(script);
    // O_NOCTTY keeps the open from giving the process a controlling terminal it did not have. Once
    // the settings can be read, the descriptor passes to TerminalFrontEnd; otherwise it is closed
    // here.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        termios t;
        if (tcgetattr(fd, &t) == 0)
            return std::make_unique<TerminalFrontEnd>(fd);
        close(fd);
    }
    return std::make_unique<NoFrontEnd>();
}
