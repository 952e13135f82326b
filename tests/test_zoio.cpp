// ZoBinFile and ZoFile: open modes and their missing-file rules, the flags,
// CR LF handling on reading (across block boundaries too), buffered output,
// and DOS names reaching the files through a mapped drive.
#include "zoio.h"

#include "files_fixture.h"
#include "hostfile.h"
#include "zoerr.h"

#include <csignal>
#include <random>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

class BinFile : public TempDirTest {};
class TextFile : public TempDirTest {};

// Lines of a ZoFile read the way callers loop: getLine while not eof.
std::vector<std::string> lines(const String& name) {
    // An empty file yields one empty string and "a\r\nb" yields "a", "b" and "", because eof turns
    // true only on a getLine that finds nothing left. Expected lists in the tests below therefore
    // end in "".
    ZoFile f(name, "r");
    std::vector<std::string> out;
    while (!f.eof())
        out.push_back(str(f.getLine()));
    return out;
}

// Keeps the file-size limit at limit bytes for its life (writes beyond it
// fail instead of raising a signal).
struct FileSizeLimit {
    // The limits as they were before the constructor ran; the destructor puts them back.
    rlimit saved;
    explicit FileSizeLimit(rlim_t limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered. The copy keeps the hard limit, since a process without
        // privileges could not raise that again and the destructor's restore would fail.
        rlimit r = saved;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

}  // namespace

// ---- ZoBinFile ----

TEST_F(BinFile, ModesOnAMissingFile) {
    // Only "r" needs the file to be there. "r+" creates a missing one, unlike the mode of that
    // name in fopen.
    struct Case {
        const char* mode;
        bool opens;
    } cases[] = {{"r", false}, {"w", true}, {"w+", true}, {"r+", true}, {"a", true}, {"a+", true}};
    for (const Case& c : cases) {
        // Gives each mode its own file, so every case starts with a missing one: "w" uses "mw" and
        // "w+" uses "mplusw". For a one-letter mode, mode[1] is the terminating zero.
        std::string name = std::string("m") + (c.mode[1] ? "plus" : "") + c.mode[0];
        ZoBinFile f(at(name), c.mode);
        EXPECT_EQ(f.ok() != 0, c.opens) << c.mode;
        EXPECT_EQ(exists(name), c.opens) << c.mode;
        if (c.opens) {
            EXPECT_EQ(f.len(), 0) << c.mode;
        }
    }
}

// The modes that create a missing file do it without emptying: a file that
// appears between the check and the creation keeps its bytes.
TEST_F(BinFile, CreatingAMissingFileNeverEmptiesOne) {
    put("there", "kept");
    EXPECT_EQ(hostCreateNewFile(at("there").C()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(get("there"), "kept");
    int fh = hostCreateNewFile(at("new").C());
    EXPECT_GE(fh, 0);
    // The handle is a bare int with no owner, so it has to be closed by hand.
    hostCloseFile(fh);
    EXPECT_TRUE(exists("new"));
}

TEST_F(BinFile, WhereEachModeStartsOnAnExistingFile) {
    struct Case {
        const char* mode;
        const char* after;  // the file after writing "XY" right after opening
    } cases[] = {{"w", "XY"}, {"w+", "XY"}, {"r+", "XYcdef"}, {"a", "abcdefXY"}, {"a+", "abcdefXY"}};
    for (const Case& c : cases) {
        // Written afresh in each round, because the round before has changed the file.
        put("f", "abcdef");
        {
            // The inner block closes the file before get reads it back.
            ZoBinFile f(at("f"), c.mode);
            ASSERT_TRUE(f.ok()) << c.mode;
            // write answers 1 for success, not the number of bytes; read does return a count.
            EXPECT_EQ(f.write("XY", 2), 1);
        }
        EXPECT_EQ(get("f"), c.after) << c.mode;
    }
    put("f", "abc");
    ZoBinFile r(at("f"), "r");
    char b[8];
    EXPECT_EQ(r.read(b, 8), 3);
    EXPECT_EQ(r.write("z", 1), 0);  // not open for writing
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(get("f"), "abc");
}

TEST_F(BinFile, UnknownModeThrowsAndLeavesTheFileClosed) {
    put("f", "data");
    // The file is opened properly first, so the first bad mode shows that a throwing open also
    // gives up the file held until then.
    ZoBinFile f(at("f"), "r");
    ASSERT_TRUE(f.ok());
    for (const char* mode : {"rw", "R", "rb", ""}) {
        try {
            f.open(at("f"), mode);
            // Reached only when open returns without throwing.
            ADD_FAILURE() << mode;
        } catch (const ZoErr& e) {
            EXPECT_EQ(str(e.msg()), std::string("Unsupported mode for open: ") + mode);
        }
        EXPECT_FALSE(f.ok());
    }
    EXPECT_EQ(get("f"), "data");
    // An empty name opens nothing and never looks at the mode.
    ZoBinFile g("", "bogus");
    EXPECT_FALSE(g.ok());
    ZoBinFile h(static_cast<const char*>(nullptr), "r");
    EXPECT_FALSE(h.ok());
}

TEST_F(BinFile, ReadSeekLenAndTheFlags) {
    put("f", "0123456789");
    ZoBinFile f(at("f"), "r");
    char b[16];
    EXPECT_EQ(f.read(b, 4), 4);
    // len must leave the position alone: the next read still goes on at byte 4 and gets the
    // remaining six.
    EXPECT_EQ(f.len(), 10);
    EXPECT_EQ(f.read(b, 16), 6);  // a short count is not the end
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(std::string(b, 6), "456789");
    // The end-of-file flag comes from a read that returns 0, not from standing at the end.
    // Reaching the end is no error, so ok stays true.
    EXPECT_EQ(f.read(b, 16), 0);
    EXPECT_TRUE(f.eof());
    EXPECT_TRUE(f.ok());
    f.rewind();
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "012");
    EXPECT_EQ(f.seek(-5), 1);  // a failed seek still answers 1
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.seek(7), 1);  // and a good one clears the error
    EXPECT_TRUE(f.ok());
    EXPECT_EQ(f.read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "789");

    // An object without a file answers 0 to every call here. Its eof is false too, so a caller has
    // to check ok before looping on eof.
    ZoBinFile closed;
    EXPECT_FALSE(closed.ok());
    EXPECT_FALSE(closed.eof());
    EXPECT_EQ(closed.read(b, 1), 0);
    EXPECT_EQ(closed.write("x", 1), 0);
    EXPECT_EQ(closed.seek(0), 0);
    EXPECT_EQ(closed.len(), 0);
}

TEST_F(BinFile, AForeignHandleIsClosedOnlyWhenOwned) {
    put("f", "abc");
    int fd = ::open(host("f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // The second argument says whether the object owns the handle: with 0 the destructor
        // leaves it open, with 1 it closes it.
        ZoBinFile f(int16_t(fd), int16_t(0));
        char b[3];
        EXPECT_EQ(f.read(b, 3), 3);
    }
    // fcntl with F_GETFD returns -1 for a descriptor that is not open, which makes it a probe
    // without side effects.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    { ZoBinFile f(int16_t(fd), int16_t(1)); }
    // Nothing opens a file between the destructor and this probe, so the number cannot have been
    // reused.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    ZoBinFile none(int16_t(-1), int16_t(1));
    EXPECT_FALSE(none.ok());
}

TEST_F(BinFile, DirectoriesAreNotOpened) {
    std::filesystem::create_directory(host("d"));
    // POSIX lets a directory be opened read-only, so a plain open would not be enough to get this
    // result.
    ZoBinFile f(at("d"), "r");
    EXPECT_FALSE(f.ok());
    ZoBinFile g(at("d"), "a");  // exists, so it is not created either
    EXPECT_FALSE(g.ok());
    EXPECT_TRUE(std::filesystem::is_directory(host("d")));
}

TEST_F(BinFile, CopyFromCopiesTheRestAndNothingAtTheEnd) {
    std::string data;
    // 100000 bytes are more than a uint16_t can count, so a length kept in 16 bits would show up
    // as a short copy.
    for (int i = 0; i < 100000; ++i)
        data += char(i * 7);
    put("src", data);
    ZoBinFile src(at("src"), "r");
    char b[10];
    // Moves src to byte 10. The copy starts at the current position, so dst receives the other
    // 99990 bytes.
    src.read(b, 10);
    {
        ZoBinFile dst(at("dst"), "w");
        EXPECT_EQ(dst.copyFrom(src), 1);
    }
    EXPECT_EQ(get("dst"), data.substr(10));
    ZoBinFile again(at("dst2"), "w");
    EXPECT_EQ(again.copyFrom(src), 1);  // src stands at its end
    EXPECT_EQ(again.len(), 0);
    ZoBinFile closed;
    // A closed source answers 0, while an open one standing at its end answers 1 for an empty
    // copy.
    EXPECT_EQ(again.copyFrom(closed), 0);
}

TEST_F(BinFile, CopyFromAPipeAndAFailedCopy) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string data(20000, 'p');
    // The 20000 bytes fit into the default pipe buffer on Linux, so this write does not wait for a
    // reader. The write end must be closed before the copy, or copyFrom would never see the end of
    // the data.
    ASSERT_EQ(::write(fds[1], data.data(), data.size()), ssize_t(data.size()));
    ::close(fds[1]);
    {
        // A pipe has no size and cannot seek, so the copy has to read until nothing more comes.
        ZoBinFile src(int16_t(fds[0]), int16_t(1));
        ZoBinFile dst(at("fromPipe"), "w");
        EXPECT_EQ(dst.copyFrom(src), 1);
    }
    EXPECT_EQ(get("fromPipe"), data);

    put("big", std::string(5000, 'b'));
    ZoBinFile src(at("big"), "r");
    ZoBinFile dst(at("limited"), "w");
    {
        // The limit holds for the whole process, so it is kept to this block and lifted before the
        // checks that follow.
        FileSizeLimit limit(1000);
        EXPECT_EQ(dst.copyFrom(src), 0);  // the destination could not take it all
    }
    EXPECT_FALSE(dst.ok());
}

TEST_F(BinFile, ShortWritesAreCompleted) {
    std::string data(50000, 'q');
    // Marks every 13th byte, 'a' and 'n' in turn (i % 26 is 0 or 13). A piece of 777 bytes lost or
    // written twice would shift the marks, since 777 is not a multiple of 26.
    for (std::size_t i = 0; i < data.size(); i += 13)
        data[i] = char('a' + i % 26);
    // At 777 bytes a write, the 50000 bytes take 65 writes: 64 full ones make 49728, and 272
    // remain.
    hostCapWrites(777);
    {
        ZoBinFile f(at("f"), "w");
        EXPECT_EQ(f.write(data.data(), uint16_t(data.size())), 1);
        EXPECT_TRUE(f.ok());
    }
    // The cap is not tied to any file object, so it has to be lifted here or it would reach into
    // later tests.
    hostCapWrites(0);
    EXPECT_EQ(get("f"), data);
}

TEST_F(BinFile, AWriteThatCannotBeCompletedFails) {
    ZoBinFile f(at("f"), "w");
    {
        FileSizeLimit limit(1000);
        std::string data(4000, 'z');
        // Part of the data may reach the file, yet the answer is 0: write reports success only for
        // the complete block.
        EXPECT_EQ(f.write(data.data(), uint16_t(data.size())), 0);
    }
    EXPECT_FALSE(f.ok());
    // On Linux, writes to /dev/full fail with "no space left". Where the device does not exist,
    // the check is skipped.
    ZoBinFile full("/dev/full", "w");
    if (full.ok()) {
        EXPECT_EQ(full.write("abc", 3), 0);
        EXPECT_FALSE(full.ok());
    }
}

// ---- ZoFile: reading ----

TEST_F(TextFile, LinesAndTheEndOfFile) {
    put("f", "a\r\nb");
    ZoFile f(at("f"), "r");
    EXPECT_EQ(str(f.getLine()), "a");
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(str(f.getLine()), "b");
    EXPECT_FALSE(f.eof());  // a last line without LF still counts
    EXPECT_EQ(str(f.getLine()), "");
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(str(f.getLine()), "");
    EXPECT_TRUE(f.eof());

    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\nb\n", {"a", "b", ""}},  // a lone LF ends a line
        {"a\rb\r\n", {"a\rb", ""}},  // a lone CR is an ordinary character
        {"\r\n\r\n", {"", "", ""}},
        {"x\r", {"x\r", ""}},  // a CR at the very end is kept
        {"x\r\r\ny", {"x\r", "y", ""}},
    };
    for (const Case& c : cases) {
        put("g", c.bytes);
        EXPECT_EQ(lines(at("g")), c.lines) << c.bytes;
    }
}

TEST_F(TextFile, CrLfSplitAcrossTheBlockBoundary) {
    std::string first(4095, 'x');
    put("f", first + "\r\ny\r\n");  // the CR is byte 4096, its LF starts the next block
    EXPECT_EQ(lines(at("f")), (std::vector<std::string>{first, "y", ""}));

    // The 'z' that decides about the CR is only in the next block, so the CR must be held over and
    // then delivered before it.
    put("g", first + "\rz");  // a CR that turns out not to be followed by LF
    EXPECT_EQ(lines(at("g")), (std::vector<std::string>{first + "\rz", ""}));

    put("h", first + "\r");  // and one that ends the file
    // Read by character to show the order: the CR comes out first, and only the call after it
    // reports the end.
    ZoFile h(at("h"), "r");
    for (int i = 0; i < 4095; ++i)
        ASSERT_EQ(h.getChar(), 'x');
    EXPECT_EQ(h.getChar(), '\r');
    EXPECT_EQ(h.getChar(), -1);
    EXPECT_TRUE(h.eof());

    // A CR that is all a block gets: not taken for the end of the file.
    std::string full(4096, 'x');
    for (const std::string& tail : {std::string("\r"), std::string("\r\nw"), std::string("\r\r")}) {
        put("m", full + tail);
        std::string want = full + (tail == "\r\nw" ? "\nw" : tail);
        ZoFile whole(at("m"), "r");
        // Comparing inside EXPECT_TRUE makes a failure print the tail's length instead of two
        // strings of over 4096 characters.
        EXPECT_TRUE(str(whole.read()) == want) << tail.size();
        ZoFile chars(at("m"), "r");
        std::string got;
        for (int c; (c = chars.getChar()) != -1;)
            got += char(c);
        EXPECT_TRUE(got == want) << tail.size();
    }

    // 8191 characters and the CR fill exactly two blocks of 4096, so the LF opens the third.
    put("k", std::string(8191, 'k') + "\r\n" + "\r\n");  // the next boundary too
    EXPECT_EQ(lines(at("k")), (std::vector<std::string>{std::string(8191, 'k'), "", ""}));
}

TEST_F(TextFile, ReadingMatchesTheReferenceConversionOnRandomText) {
    // The fixed seed gives the same texts in every run, so a failing round can be repeated.
    std::mt19937 gen(7);
    // The zero byte would end a C string early, and 0xFF becomes -1 as a signed char, the value
    // getChar uses for the end.
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', char(0xFF)};
    for (int round = 0; round < 20; ++round) {
        std::string bytes;
        // Lengths run from 1 to 20000, which is up to five blocks.
        std::size_t n = 1 + gen() % 20000;
        for (std::size_t i = 0; i < n; ++i)
            bytes += alphabet[gen() % sizeof alphabet];
        std::string expected;
        // Drops a CR only when an LF follows directly: "\r\r\n" becomes "\r\n". The length test
        // keeps a CR in last place.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
                expected += bytes[i];
        put("f", bytes);

        ZoFile whole(at("f"), "r");
        EXPECT_EQ(str(whole.read()), expected);
        EXPECT_TRUE(whole.eof());

        ZoFile chars(at("f"), "r");
        std::string got;
        // c has to be an int: in a signed char, a 0xFF byte from the file would equal -1 and end
        // the loop early.
        for (int c; (c = chars.getChar()) != -1;)
            got += char(c);
        EXPECT_EQ(got, expected);

        // Each line, and one empty line after the last.
        std::vector<std::string> want(1);
        for (char c : expected)
            if (c == '\n')
                want.emplace_back();
            else
                want.back() += c;
        // "a\nb" splits into "a" and "b" and needs the extra empty line. "a\n" already gives "a"
        // and "", so nothing is added.
        if (!want.back().empty())
            want.emplace_back();
        EXPECT_TRUE(lines(at("f")) == want) << "round " << round;
    }
}

TEST_F(TextFile, TextLongerThanAStringIsCutAndSetsTheErrorFlag) {
    const std::string longest(String::MaxLength, 'L');
    const std::string tooLong(String::MaxLength + 5000, 'M');
    put("f", longest + "\r\n" + tooLong + "\r\nnext\r\n");
    {
        ZoFile f(at("f"), "r");
        EXPECT_EQ(str(f.getLine()), longest);
        EXPECT_TRUE(f.ok());
        // getLine still reads the 5000 surplus characters up to the line end and drops them.
        // Otherwise the next call would return the rest of this line.
        EXPECT_EQ(str(f.getLine()), tooLong.substr(0, String::MaxLength));
        EXPECT_FALSE(f.ok());                 // the cut shows
        EXPECT_EQ(str(f.getLine()), "next");  // and the next line is whole
        f.rewind();
        EXPECT_TRUE(f.ok());
    }
    {
        ZoFile f(at("f"), "r");
        EXPECT_EQ(f.read().len(), String::MaxLength);
        EXPECT_FALSE(f.ok());
        EXPECT_TRUE(f.eof());
    }
    // Text of exactly the maximum length loses nothing, so the flag must stay clear.
    put("g", longest);
    ZoFile g(at("g"), "r");
    EXPECT_EQ(str(g.read()), longest);
    EXPECT_TRUE(g.ok());
}

TEST_F(TextFile, OneEndOfFileFlagAndDeletionThroughTheBase) {
    put("src", "abc\r\n");
    ZoFile src(at("src"), "r");
    const ZoBinFile& asBin = src;
    ZoFile dst(at("dst"), "w");
    // The copy reads src to its end below the line level, and both views of the object must then
    // report it.
    EXPECT_EQ(dst.copyFrom(src), 1);
    EXPECT_EQ(src.eof(), 1);
    EXPECT_EQ(asBin.eof(), 1);
    src.rewind();
    EXPECT_EQ(src.eof(), 0);
    EXPECT_EQ(asBin.eof(), 0);
    EXPECT_EQ(str(src.getLine()), "abc");
    EXPECT_EQ(str(src.getLine()), "");
    EXPECT_EQ(src.eof() + asBin.eof(), 2);
    static_assert(std::has_virtual_destructor<ZoBinFile>::value, "ZoFile is deleted through ZoBinFile*");

    // Deleting through the base runs ZoFile's destructor, which flushes.
    ZoBinFile* out = new ZoFile(at("out"), "w");
    static_cast<ZoFile*>(out)->putLine("kept");
    delete out;
    // These six characters are far from filling the output buffer, so only the flush in the
    // destructor can have written them.
    EXPECT_EQ(get("out"), "kept\r\n");
}

TEST_F(TextFile, LongLinesSpanManyBlocks) {
    // The line starts at byte 3 and ends in the fifth block of 4096, so getLine has to join its
    // pieces.
    std::string longLine(20000, 'L');
    put("f", "s\r\n" + longLine + "\r\nt");
    EXPECT_TRUE(lines(at("f")) == (std::vector<std::string>{"s", longLine, "t", ""}));
}

TEST_F(TextFile, OnlyTheThreeOneLetterModesOpen) {
    put("f", "abc");
    // Unlike ZoBinFile, an unknown mode is no error: nothing is opened.
    for (const char* mode : {"r+", "w+", "a+", "x", "rw", "R", ""}) {
        ZoFile f;
        EXPECT_NO_THROW(f.open(at("f"), mode)) << mode;
        EXPECT_FALSE(f.ok()) << mode;
        EXPECT_EQ(f.getChar(), -1);
    }
    // "w+" is among the modes tried; had it opened the file, the content would be gone.
    EXPECT_EQ(get("f"), "abc");
}

TEST_F(TextFile, RewindStartsReadingAgain) {
    put("f", "one\r\ntwo\r\n");
    ZoFile f(at("f"), "r");
    EXPECT_EQ(str(f.getLine()), "one");
    // The ten-byte file fits into one block, so "two" has already been read ahead. rewind must
    // drop that block's state as well as move the file position.
    f.rewind();
    EXPECT_EQ(str(f.getLine()), "one");
    EXPECT_EQ(str(f.getLine()), "two");
    EXPECT_EQ(str(f.getLine()), "");
    EXPECT_TRUE(f.eof());
    f.rewind();
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(str(f.read()), "one\ntwo\n");
}

// ---- ZoFile: writing ----

TEST_F(TextFile, LineEndsGoOutAsCrLf) {
    {
        ZoFile f(at("f"), "w");
        EXPECT_EQ(f.putChar('a'), 1);
        EXPECT_EQ(f.putChar('\n'), 1);
        EXPECT_EQ(f.putLine("x"), 1);
        EXPECT_EQ(f.putLine(String("in\nside")), 1);  // putLine leaves the text as it is
        EXPECT_EQ(f.putChar('\0'), 1);
    }
    // The length is given because the text ends in a zero byte, which a plain C string would lose:
    // 3 + 3 + 9 + 1 = 16.
    EXPECT_EQ(get("f"), std::string("a\r\nx\r\nin\nside\r\n\0", 16));

    {
        ZoFile f(at("g"), "w");
        // write turns a lone LF into CR LF, also at the very start, but leaves an existing CR LF
        // and a final lone CR as they are.
        EXPECT_EQ(f.write(String("\nkeep\r\nlone\nend\r")), 1);
    }
    EXPECT_EQ(get("g"), "\r\nkeep\r\nlone\r\nend\r");

    {
        ZoFile f(at("g"), "a");
        EXPECT_EQ(f.putLine("more"), 1);
    }
    EXPECT_EQ(get("g"), "\r\nkeep\r\nlone\r\nend\rmore\r\n");
}

TEST_F(TextFile, OutputWaitsUntil4096Characters) {
    ZoFile f(at("f"), "w");
    for (int i = 0; i < 4095; ++i)
        f.putChar('o');
    EXPECT_EQ(std::filesystem::file_size(host("f")), 0u);
    // The 4096th character itself triggers the write, without waiting for the next one.
    f.putChar('o');
    EXPECT_EQ(std::filesystem::file_size(host("f")), 4096u);
    f.putLine("tail");
    EXPECT_EQ(std::filesystem::file_size(host("f")), 4096u);
    EXPECT_EQ(f.flush(), 1);
    EXPECT_EQ(std::filesystem::file_size(host("f")), 4102u);
}

TEST_F(TextFile, WriteGoesAheadOfWaitingOutput) {
    {
        ZoFile f(at("f"), "w");
        f.putLine("later");
        // write goes straight to the file and does not flush what putLine left waiting. A caller
        // mixing the two has to call flush in between to keep the order.
        f.write(String("first\n"));
    }
    EXPECT_EQ(get("f"), "first\r\nlater\r\n");
}

TEST_F(TextFile, AFailedFlushKeepsOnlyWhatWasNotWritten) {
    std::string expected;
    ZoFile f(at("f"), "w");
    {
        FileSizeLimit limit(3000);
        // The lines add up to 4890 characters (10 of 48 and 90 of 49), so the buffer fills inside
        // the loop and its write already meets the limit. 3000 characters get out and 1890 are
        // still waiting afterwards.
        for (int i = 0; i < 100; ++i) {
            std::string line = "line " + std::to_string(i) + std::string(40, '.');
            f.putLine(line.c_str());
            expected += line + "\r\n";
        }
        EXPECT_EQ(f.flush(), 0);
    }
    EXPECT_EQ(std::filesystem::file_size(host("f")), 3000u);
    // With the limit lifted, the same flush goes on after byte 3000.
    EXPECT_EQ(f.flush(), 1);
    f.close();
    EXPECT_EQ(get("f"), expected);  // nothing lost and nothing written twice
}

TEST_F(TextFile, ReadingOperationsLeaveOutputAlone) {
    {
        ZoFile f(at("f"), "w");
        f.putLine("pending");
        // Reading from a file open for writing finds nothing, and must neither discard nor disturb
        // the waiting line.
        EXPECT_EQ(str(f.getLine()), "");
        EXPECT_EQ(f.getChar(), -1);
    }
    EXPECT_EQ(get("f"), "pending\r\n");
    put("g", "text");
    ZoFile r(at("g"), "r");
    r.putLine("never written");
    // The line was only buffered; without write access flush fails, and close drops the text.
    EXPECT_EQ(r.flush(), 0);
    r.close();
    EXPECT_EQ(get("g"), "text");
}

TEST_F(TextFile, VeryLongOutputIsNotCut) {
    // With its CR LF such a line is two characters longer than a String can hold, so text and line
    // end cannot be joined in one String.
    std::string big(String::MaxLength, 'B');
    {
        ZoFile f(at("f"), "w");
        f.putLine("start");
        EXPECT_EQ(f.putLine(String(big.c_str())), 1);
        EXPECT_EQ(f.putLine(String(big.c_str())), 1);
    }
    EXPECT_EQ(get("f"), "start\r\n" + big + "\r\n" + big + "\r\n");
}

TEST_F(TextFile, CopyFromTakesRawBytes) {
    put("src", "a\r\nb\n");
    ZoFile src(at("src"), "r");
    {
        ZoFile dst(at("dst"), "w");
        dst.putLine("head");
        // "head" is still in the buffer here, and copyFrom puts it out before the copied bytes,
        // unlike write. The lone LF after "b" is copied without conversion.
        EXPECT_EQ(dst.copyFrom(src), 1);
    }
    EXPECT_EQ(get("dst"), "head\r\na\r\nb\n");
}

// ---- DOS names ----

TEST_F(TextFile, DosNamesReachTheFilesOfAMappedDrive) {
    std::filesystem::create_directory(host("Sub"));
    {
        ZoFile f(dos("sub\\NewFile.Txt"), "w");  // an existing step matched without case
        ASSERT_TRUE(f.ok());
        f.putLine("hello");
    }
    EXPECT_EQ(get("Sub/NewFile.Txt"), "hello\r\n");  // created with the spelling given
    // Forward slashes work like backslashes, and the file name is matched without regard to case
    // as well.
    EXPECT_EQ(lines(String("X:/SUB/newfile.TXT")), (std::vector<std::string>{"hello", ""}));
    {
        ZoFile f(dos("SUB\\NEWFILE.TXT"), "a");  // reaches the same file
        f.putLine("again");
    }
    EXPECT_EQ(get("Sub/NewFile.Txt"), "hello\r\nagain\r\n");
    // The differently spelled path must not have made a second directory beside "Sub".
    EXPECT_FALSE(exists("SUB"));

    ZoFile none(String("q:\\anything"), "w");  // a drive without a mapping
    EXPECT_FALSE(none.ok());
}
