// Platform layer: the host's private profile files (".ini" files read and
// written one entry at a time), on real files named the DOS way (hostfile.h).
//
// A profile file is a text of lines, each ended by LF, CR or CR LF (a UTF-8
// byte order mark before the first is kept and not read):
// "[section]" opens a section, "key=value" is an entry, anything else
// (comments, blank lines) is kept as it stands. Sections and keys are matched
// without regard to ASCII case and to the white space around them (blank,
// tab, vertical tab, form feed); the first section and the first key of a
// name count; a value is the text after the first "=" with its surrounding
// white space taken off. Every write is on disk before the call returns, as
// one locked change of the file (hostsave.h): writers of all processes take
// turns, and a failed write leaves the old file whole. Running out of memory
// makes a call fail (errno ENOMEM); nothing throws.
#ifndef ZOUT_HOSTPROFILE_H
#define ZOUT_HOSTPROFILE_H

#include <cstddef>

// The value of key in section of file into buf (size bytes, the zero
// included), or def when there is none; cut to size - 1 characters. A null key
// gives the key names of the section in file order, each followed by a zero
// and the list by a second zero (a name that does not fit is cut and the list
// still ends with two zeros). A null section gives the section names the same
// way; names holding a NUL, which no caller can ask for, are left out.
// Returns the count written before the (last) zero; 0 when size is 0, -1
// when memory ran out.
long hostGetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, std::size_t size,
                                 const char* file);

// Sets key in section of file to value: the file, the section and the entry
// are created when missing, an existing entry's value is replaced in place
// and every other byte is kept; a new line ends as the line before it. A null
// value removes the entry, a null key the whole section. All three null
// flushes, which does nothing here since every write is already on disk.
// False when the file cannot be read or written (errno set), or with EINVAL
// for a text that would not read back as given (a line break, a "]" in the
// section, a key that is empty, holds "=" or begins with "[" or ";", a value
// with white space at either end).
bool hostWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

#endif
