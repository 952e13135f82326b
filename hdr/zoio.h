// ZoBinFile, a thin unbuffered file over a host handle, and ZoFile, the
// buffered text file on top of it. Neither throws for host failures: they
// keep an error flag and an end-of-file flag that callers query. The one
// exception is an unknown mode text, "Unsupported mode for open: " + mode.
//
// Mode texts: "r" read; "w" and "w+" create or empty, read-write; "r+" read-
// write; "a" write and "a+" read-write at the end. "r+", "a" and "a+" create
// a missing file.
//
// ZoFile reads in blocks of 4096 bytes and hands out characters and lines
// with CR LF turned into LF; it writes LF as the library's line end for new
// text (ZoLineEnd below, CR LF unless chosen otherwise), gathering output until
// 4096 characters are waiting. It reads with "r" and writes with "w" or "a";
// any other mode opens nothing, without an exception. A line or a whole-file
// read longer than a String holds (64490 characters) comes back cut, with
// the error flag set. Both classes share one end-of-file flag, and a ZoFile
// may be deleted through a ZoBinFile pointer.
#ifndef ZOUT_ZOIO_H
#define ZOUT_ZOIO_H

#include "str.h"
#include "zonocopy.h"

#include <cstddef>
#include <cstdint>

// The line end of new text, one for the whole library: the lines ZoFile
// writes, ZoCreateFile and ZoAppendToFile, the logger, new INI files (an INI
// file that has line ends keeps its own). CR LF, or LF when the environment
// holds ZOUT_LINE_END=lf at the first use; ZoSetLineEnd chooses at any time.
enum ZoLineEndKind { ZoLineEndCrLf, ZoLineEndLf };
ZO_API void ZoSetLineEnd(ZoLineEndKind kind);
ZO_API ZoLineEndKind ZoLineEnd();
// Its bytes: "\r\n" or "\n".
ZO_API const char* ZoLineEndText();

class ZO_API ZoBinFile : public ZoNoCopy {
public:
    ZoBinFile();
    ZoBinFile(const char* fileName, const char* mode);
    ZoBinFile(const String& fileName, const char* mode);
    // Wraps a handle the caller has; with ownFileHandle 0 it is never closed here.
    ZoBinFile(int16_t fileHandle, int16_t ownFileHandle);
    virtual ~ZoBinFile();

    void open(const char* fileName, const char* mode);
    void open(const String& fileName, const char* mode);
    // Opens for reading and writing a file that this call creates: ok() is
    // false when any entry of that name exists already, a link included, so
    // nothing planted under the name is ever written through.
    void openNew(const char* fileName);
    void close();

    // Up to len bytes; 0 at the end (which sets the end-of-file flag) or when
    // no file is open. A host failure reads as the end and sets the error flag.
    uint16_t read(void* buf, uint16_t len);
    // All len bytes, or 0 with the error flag set when the host fails.
    int write(const void* buf, uint16_t len);
    // To offset from the start; the error flag tells whether it worked.
    // 0 only when no file is open.
    int seek(int32_t offset);
    void rewind() { seek(0); }
    // The length (held at 2^31 - 1); 0 with no file or on failure. The
    // position and the flags stay as they were.
    int32_t len();

    int ok() const { return fh != -1 && !errFlag; }
    // Set by a read that found no more data; cleared by open, seek and close.
    // A ZoFile also sets it when it reads with no file open, so that a loop
    // until eof() ends.
    int eof() const { return eofFlag; }
    void setInheritFlag(int) {}  // handles are never inherited on this host

    // The rest of src from its position to this file at its position: 1 when
    // all of it was written, 0 when either file is not ok, the scratch buffer
    // is missing or a read or write failed (the copy stops there).
    int copyFrom(ZoBinFile& src);

protected:
    // Writes all n bytes, however many host calls that takes; the count
    // written, which is short only when the host failed (errFlag is then set).
    std::size_t writeAll(const void* buf, std::size_t n);

    int16_t fh;
    int16_t ownFh;
    int16_t errFlag;
    int16_t eofFlag;
};

class ZO_API ZoFile : public ZoBinFile {
public:
    enum rwStatus { rwRead = 0, rwWrite = 1, rwNone = 2 };
    enum { BlockSize = 4096 };

    ZoFile();
    ZoFile(const char* fileName, const char* mode);
    ZoFile(const String& fileName, const char* mode);
    ~ZoFile() override;

    void open(const char* fileName, const char* mode);
    void open(const String& fileName, const char* mode);
    // For writing, as "w" would, a file that this call creates (see
    // ZoBinFile::openNew).
    void openNew(const String& fileName);
    void close();  // flushes first

    // Reading ("r"). The next character 0-255, or -1 at the end or when the
    // file is not open for reading.
    int getChar();
    // The next line without its LF. After the last line the next call gives
    // "" with eof() true; a last line without LF comes with eof() false.
    // A line longer than a String holds is cut (the rest of it is skipped)
    // and sets the error flag.
    String getLine();
    // Everything from the current block on, in LF form; eof() is true after.
    // Longer text than a String holds is cut and sets the error flag.
    String read();

    // Writing ("w", "a"): gathered in the buffer and written once 4096
    // characters wait. 0 when text could not be taken or written.
    int putChar(int c);            // LF goes out as the line end
    int putLine(const String& s);  // s unchanged, then the line end
    int putLine(const char* s);
    int mayFlush();  // flush() once 4096 characters wait, else 1
    int flush();     // 1 when all waiting output was written
    // s straight to the file, each LF that has no CR before it as the line end.
    int write(const String& s);

    // Starts again at offset: waiting output is flushed and any block read
    // ahead is dropped.
    int seek(int32_t offset);
    void rewind() { seek(0); }

    // Raw bytes from src's handle (a block src has read ahead is not included).
    int copyFrom(ZoBinFile& src);

protected:
    void init();
    int doRead();

private:
    int putText(const char* s, std::size_t n, bool lineEnd);

    String buf;
    int16_t bufOffs;
    int16_t bufLen;
    int16_t brokenCrLf;
    rwStatus rwMode;
};

#endif
