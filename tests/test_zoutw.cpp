// Message boxes and the prompt dialog: the template bytes ZoAsk builds, its
// answers through the scripted front end, dialogs of several threads at once,
// and the terminal front end tried as a person would under a pseudo-terminal.
#include "dialog_fixture.h"
#include "hostdialog.h"
#include "hostmsg.h"
#include "zout.h"
#include "zoutw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string bytes(const String& s) { return std::string(s.C(), s.len()); }

// Little-endian 16-bit fields as bytes.
std::string w16(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    }
    return out;
}

// The dialog's Coords (x, y, width, height) in a template.
std::vector<int> dialogCoords(const std::string& t) {
    std::vector<int> c;
    for (int i = 0; i < 4; ++i)
        c.push_back(int16_t(uint8_t(t[5 + 2 * i]) | (uint8_t(t[6 + 2 * i]) << 8)));
    return c;
}

struct Screen {
    Screen(int w, int h) { hostSetScreen(w, h, 0, 0); }
    ~Screen() { hostSetScreen(640, 480, 8, 16); }
};

}  // namespace

TEST(DialogTemplate, NameAndWhyIsTheHundredAndOneByteTemplate) {
    std::string t = bytes(BuildDialogResource("Name", "Why?"));
    std::string want = std::string("\x81\x01\xC8\x90\x04", 5) + w16({32, 72, 256, 96}) + std::string("\0\0Name\0", 7);
    want += w16({8, 16, 240, 16, 200}) + std::string("\x00\x00\x00\x50\x82Why?\0\0", 11);
    want += w16({8, 48, 240, 12, 201}) + std::string("\x80\x00\x81\x50\x81 \0\0", 8);
    want += w16({8, 72, 40, 16, 1}) + std::string("\x01\x00\x00\x50\x80OK\0\0", 9);
    want += w16({208, 72, 40, 16, 2}) + std::string("\x00\x00\x00\x50\x80"
                                                    "Cancel\0\0",
                                                    13);
    EXPECT_EQ(t.size(), 101u);
    EXPECT_EQ(t, want);
}

TEST(DialogTemplate, OneLineDialogIsCentredOnAnyScreen) {
    struct Case {
        int w, h;
        std::vector<int> coords;  // dialog units
    } cases[] = {
        {640, 480, {32, 72, 256, 96}},
        {1024, 768, {128, 144, 256, 96}},
        {200, 100, {-76, -16, 256, 96}},  // smaller than the dialog: divisions truncate towards 0
    };
    for (const Case& c : cases) {
        Screen screen(c.w, c.h);
        EXPECT_EQ(dialogCoords(bytes(BuildDialogResource("T", "one line"))), c.coords) << c.w << "x" << c.h;
    }
}

TEST(DialogTemplate, HundredLinesFillAtMostFourHundredEightyPixels) {
    std::string question;
    for (int i = 0; i < 100; ++i)
        question += "line\n";
    for (int height : {480, 1200}) {
        Screen screen(640, height);
        std::string t = bytes(BuildDialogResource("T", question.c_str()));
        std::vector<int> c = dialogCoords(t);
        EXPECT_EQ(c[3], 240) << height;  // 30 rows of 8 units: 480 pixels at 16 pixels a character
        EXPECT_EQ(c[1], (height * 8 / 16 - 240) / 2 / 8 * 8);
        // The static box holds 30 - 10 rows.
        std::size_t item = 15 + 2;
        EXPECT_EQ(int(uint8_t(t[item + 6]) | (uint8_t(t[item + 7]) << 8)), 20 * 8);
    }
    EXPECT_EQ(TextHeight("a\nb\nc"), 4);
    EXPECT_EQ(PixelsToDialogXUnits(640), 320);
    EXPECT_EQ(PixelsToDialogYUnits(480), 240);
}

TEST(DialogTemplate, BlockHoldsTheTemplateZeroFilledAndRefusesWhatWouldNotFit) {
    unsigned char* block = BuildDialog("Name", "Why?");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 101), bytes(BuildDialogResource("Name", "Why?")));
    EXPECT_TRUE(std::all_of(block + 101, block + DialogBlockSize, [](unsigned char b) { return b == 0; }));
    FreeDialog(block);

    // 101 bytes with a 4-character title: a title of 29902 characters fills
    // 29999 bytes and still fits with the block's last zero; one more does not.
    EXPECT_EQ(BuildDialogResource(String('t', 29902), "Why?").len(), 29999);
    block = BuildDialog(String('t', 29902), "Why?");
    EXPECT_NE(block, nullptr);
    FreeDialog(block);
    EXPECT_EQ(BuildDialog(String('t', 29903), "Why?"), nullptr);
    EXPECT_EQ(BuildDialog("Name", String('q', 40000)), nullptr);
}

class Ask : public ScriptedDialogTest {};

TEST_F(Ask, AnswersComeFromTheScriptInOrder) {
    answers("ok Alice\n"
            "# comments and blank lines are skipped\n"
            "\n"
            "cancel\r\n"
            "ok\n"
            "ok   spaced out  \n"
            "maybe\n");
    struct Case {
        const char* defval;
        const char* want;
    } cases[] = {
        {"Bob", "Alice"},        // OK with a text of its own
        {"Bob", ""},             // Cancel with text in the edit line
        {"Bob", ""},             // OK on an empty edit line
        {"", "  spaced out  "},  // the text after "ok " as it stands
        {"Bob", ""},             // an answer that is neither: Cancel
        {"Bob", ""},             // no answer left: Cancel
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZoAsk("Name", "Who are you?", c.defval).C(), c.want) << c.defval;
    EXPECT_EQ(record(), "dialog Name: Who are you? [Bob] -> ok Alice\n"
                        "dialog Name: Who are you? [Bob] -> cancel\n"
                        "dialog Name: Who are you? [Bob] -> ok \n"
                        "dialog Name: Who are you? [] -> ok   spaced out  \n"
                        "dialog Name: Who are you? [Bob] -> cancel\n"
                        "dialog Name: Who are you? [Bob] -> cancel\n");
}

TEST_F(Ask, LongDefaultIsShownCutAndAnswersAreCut) {
    answers("ok " + std::string(3000, 'a') + "\n");
    String answer = ZoAsk("T", "Q\nsecond line", String('d', 2000));
    EXPECT_EQ(bytes(answer), std::string(1023, 'a'));
    EXPECT_EQ(record(),
              "dialog T: Q\\nsecond line [" + std::string(1023, 'd') + "] -> ok " + std::string(3000, 'a') + "\n");
}

TEST_F(Ask, RefusedDialogTakesNoAnswer) {
    answers("ok first\nok second\n");
    EXPECT_STREQ(ZoAsk(String('t', 29903), "Why?", "x").C(), "");
    EXPECT_STREQ(ZoAsk("Name", "Why?", "x").C(), "first");
}

TEST_F(Ask, SayIsRecordedAndReturns) {
    ZoSay("Saved.\nAll done");
    EXPECT_EQ(record(), "message  : Saved.\\nAll done\n");
    EXPECT_EQ(hostMessageBox(0, "Go on?", "Q", HostMbYesNo | HostMbDefButton2), HostIdNo);
}

TEST_F(Ask, DialogProcedurePaintsTheQuestionAndTheDialogOnly) {
    // Driven by the host as it would be, with a template of our own whose
    // OK the procedure handles.
    answers("ok typed\n");
    static uint16_t dialog;
    static intptr_t brushes[3];
    static char buf[1024];
    auto proc = [](uint16_t hDlg, uint16_t message, uint16_t wParam, intptr_t lParam) -> int16_t {
        if (message == HostWmInitDialog) {
            dialog = hDlg;
            int16_t r = ZoDialogProc(hDlg, message, wParam, lParam);
            brushes[0] = ZoDialogProc(hDlg, HostWmCtlColor, 0, hDlg);
            brushes[1] = ZoDialogProc(hDlg, HostWmCtlColor, 0, hostGetDlgItem(hDlg, DialogQuestionId));
            brushes[2] = ZoDialogProc(hDlg, HostWmCtlColor, 0, hostGetDlgItem(hDlg, DialogEditId));
            return r;
        }
        return ZoDialogProc(hDlg, message, wParam, lParam);
    };
    std::snprintf(buf, sizeof buf, "start");
    String t = BuildDialogResource("T", "Q");
    int r = hostDialogBoxIndirectParam(hostModuleHandle("test_zoutw"), t.C(), t.len(), 0, proc, intptr_t(buf));
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(buf, "typed");
    EXPECT_EQ(brushes[0], 2);  // the light grey stock brush
    EXPECT_EQ(brushes[1], 2);
    EXPECT_EQ(brushes[2], 0);
    EXPECT_EQ(hostGetDlgItem(dialog, DialogQuestionId), 0);  // gone with its dialog
    EXPECT_EQ(ZoDialogProc(dialog, HostWmCommand, HostIdOk, 0),
              1);  // OK on a dialog that has ended: nothing to write to
}

TEST_F(Ask, TemplatesTheHostCannotReadEndAtOnce) {
    answers("ok never\n");
    String t = BuildDialogResource("T", "Q");
    for (std::size_t size : {std::size_t(0), std::size_t(14), std::size_t(t.len() - 1)})
        EXPECT_EQ(hostDialogBoxIndirectParam(1, t.C(), size, 0, ZoDialogProc, 0), -1) << size;
    EXPECT_EQ(hostDialogBoxIndirectParam(0, t.C(), t.len(), 0, ZoDialogProc, 0), -1);
    EXPECT_EQ(record(), "");
}

TEST(AskWithoutFrontEnd, CancelsAtOnce) {
    // A child without a controlling terminal and without a script.
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        unsetenv("ZOUT_DIALOG_SCRIPT");
        ZoSay("nobody sees this");
        _exit(ZoAsk("T", "Q", "default").empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class AskConcurrent : public ScriptedDialogTest {};

TEST_F(AskConcurrent, ThreadsHaveDialogsOpenAtOnce) {
    constexpr int Threads = 8, Each = 6;
    std::string script;
    for (int i = 0; i < Threads * Each; ++i)
        script += "ok answer" + std::to_string(i) + "\n";
    answers(script);
    std::vector<std::vector<std::string>> got(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < Each; ++i)
                got[t].push_back(ZoAsk("T", "Q", "default").C());
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (const auto& g : got)
        all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), std::size_t(Threads * Each));
    EXPECT_EQ(all.count("answer0"), 1u);
    EXPECT_EQ(all.count("answer" + std::to_string(Threads * Each - 1)), 1u);
}

// ---- The terminal, as a person uses it ----

namespace {
void printResult(const String& r) {
    std::string line = "RESULT[" + std::string(r.C()) + "]\r\n";
    if (write(1, line.data(), line.size()) < 0)
        _exit(91);
}
}  // namespace

TEST(AskOnTerminal, ShowsTheDialogAndEditsTheDefault) {
    PtyChild child([] { printResult(ZoAsk("Name", "Why?\nReally?", "dflt")); });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitFor("> dflt")) << child.screen;
    EXPECT_NE(child.screen.find("== Name =="), std::string::npos) << child.screen;
    // The dialog procedure paints the question light grey.
    EXPECT_NE(child.lines().find("\x1b[30;47mWhy?\x1b[0m\n\x1b[30;47mReally?\x1b[0m\n"), std::string::npos)
        << child.screen;
    EXPECT_NE(child.screen.find("(Enter: OK, Esc: Cancel)"), std::string::npos);
    child.type("\x7f\x7fxy\x1b[D\r");  // two backspaces, "xy", an arrow key that is ignored, Enter
    ASSERT_TRUE(child.waitFor("RESULT[")) << child.screen;
    EXPECT_TRUE(child.waitFor("RESULT[dfxy]")) << child.screen;
    EXPECT_NE(child.screen.find("> dflt\b \b\b \bxy"), std::string::npos) << child.screen;
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(AskOnTerminal, EscapeAndEndOfInputCancel) {
    for (const char* keys : {"typed\x1b", "\x15\x04"}) {  // Escape; Ctrl-U to empty the line, Ctrl-D
        PtyChild child([] {
            printResult(ZoAsk("Name", "Why?", "dflt"));
            // The terminal has its line editing and echo back.
            std::string line;
            char c;
            while (read(0, &c, 1) == 1 && c != '\n')
                line += c;
            printResult(line.c_str());
        });
        ASSERT_TRUE(child.waitFor("> dflt")) << child.screen;
        child.type(keys);
        EXPECT_TRUE(child.waitFor("RESULT[]")) << child.screen;
        child.type("ab\x7f"
                   "c\n");
        EXPECT_TRUE(child.waitFor("RESULT[ac]")) << child.screen;
        EXPECT_EQ(child.exitCode(), 0);
    }
}

TEST(AskOnTerminal, SayWaitsForEnter) {
    PtyChild child([] {
        ZoSay("Saved.\nAll done");
        printResult("said");
    });
    ASSERT_TRUE(child.waitFor("[Enter]")) << child.screen;
    EXPECT_NE(child.lines().find("Saved.\nAll done\n[Enter]"), std::string::npos) << child.screen;
    EXPECT_EQ(child.screen.find("RESULT"), std::string::npos);
    child.type("\r");
    EXPECT_TRUE(child.waitFor("RESULT[said]")) << child.screen;
    EXPECT_EQ(child.exitCode(), 0);
}
