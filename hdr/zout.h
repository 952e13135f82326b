// Free functions on file names and the file system. The name functions
// (names and path text, the current directory) are declared in zoname.h,
// which this header includes.
//
// File-system operations: each does one host call or a short run of them and
// reports success as 1 or 0 (true or false), "" or 0 bytes; none throws for
// a failure of the file system. File times are ZoTime counts.
#ifndef ZOUT_ZOUT_H
#define ZOUT_ZOUT_H

#include "str.h"
#include "zodirlis.h"
#include "zoname.h"
#include "zotime.h"

#include <cstdint>

// ---- File-system operations ----

// Size in bytes (held at 2^31 - 1); 0 for a bare drive root, a directory or
// a name that cannot be read.
ZO_API int32_t ZoFileSize(const String& FileName);
// The modification, access and creation times into each non-null pointer;
// false, with each of them 0, when the status cannot be read.
ZO_API bool ZoGetFileTimes(const String& fileName, ZoTime* modified, ZoTime* accessed, ZoTime* created);
// Sets the modification time and the access time (modified too when
// accessed is null); false when modified is null or the host refuses.
ZO_API bool ZoSetFileTimes(const String& fileName, const ZoTime* modified, const ZoTime* accessed);

// Buffer written (each LF without CR before it as CR LF) to a file created
// or emptied, or appended at its end (created when missing).
ZO_API int ZoCreateFile(const String& DestinationFileName, const String& Buffer);
ZO_API int ZoAppendToFile(const String& DestinationFileName, const String& Buffer);
// The whole text in LF form; "" when it cannot be opened.
ZO_API String ZoReadFile(const String& SourceFileName);
// Every byte unchanged. The destination is not touched when the source
// cannot be opened or is the destination itself.
ZO_API int ZoCopyFile(const String& SourceFileName, const String& DestinationFileName);
// Renames; fails when the destination exists.
ZO_API int ZoMoveFile(const String& SourceFileName, const String& DestinationFileName);
// Removes a file (a read-only one too); an empty directory.
ZO_API int ZoDeleteFile(const String& FileName);
ZO_API int ZoDeleteDir(const String& DirName);
// One level only.
ZO_API int ZoMakeDir(const String& DirName);

// The directory for temporary files ("c:\tmp").
ZO_API String ZoTempPath();
// A name in path (ZoTempPath() when empty) that does not exist yet: the
// first 8 - randLen characters of pfx, randLen random base-32 digits (a
// negative randLen counts as 1, one above 6 as 6, 0 gives none), and "."
// ext. Nothing is created; "" when 1000 tries all exist.
ZO_API String ZoTempName(const String& path, const String& pfx, const String& ext, int randLen);

// The debug settings file: ZOUT_DEBUG_INI in the environment (a DOS or a
// native name) when it is set and not empty, else the build setting.
ZO_API String ZoDebugIniName();

// ---- Shell helpers ----
// Each wraps a service of the host: profile files, drives, modules, programs
// and the windows of tasks (see docs/shell.md for how they map onto Linux).
// None throws, except ZoGetFromIni and ZoAsk for "Out of memory".

// The value of Entry in Section of the profile file FileName, or Default
// when there is none; at most 7999 characters.
ZO_API String ZoGetFromIni(const String& FileName, const String& Section, const String& Entry, const String& Default);
// Writes the entry (creating the file, section and entry as needed) and has
// it on disk when it returns; non-zero for success.
ZO_API int ZoSetIntoIni(const String& Inifile, const String& Section, const String& Keyword, const String& Text);
// The key names of Section in file order, joined with Delim; "" when the
// section is missing or empty.
ZO_API String ZoGetKeysFromIni(const String& FileName, const String& Section, const String& Delim);
// Free bytes on the drive of the letter thedrive (either case; "@" the
// current drive), held at 2^32 - 1; 0 when there is no such drive.
ZO_API uint32_t ZoSpaceOnDrive(char thedrive);
// The directory of the loaded module ("zout" for this library), "" when it
// is not loaded.
ZO_API String ZoModuleDir(const String& ModuleNickName);

// Callable from C under these plain names.
extern "C" {
// Starts the program of CommandLine (no shell: program and arguments split
// at blanks, "..." grouping) and waits for its end while the calling
// thread's messages keep flowing: 0, or -2147483648 when it cannot start.
ZO_API int32_t ZoRunWait(const char* CommandLine, int ShowWindowFlag);
// With 0, records the calling task as the application's first instance and
// returns 0; otherwise restores and focuses a window of the recorded task and
// returns 1, or -1 when it has no visible window.
ZO_API int ZoAwaken(int App_PrevInstance);
// The window enumeration callback of ZoAwaken: non-zero to go on.
ZO_API int ZoForEachWin(uint16_t hwnd, int32_t lparam);
}

// ---- Dialogs ----

// Shows what in an information message box and waits until it is closed.
ZO_API void ZoSay(const String& what);
// Asks for one line of text in a modal dialog captioned title, with the
// question what and the edit line filled with defval (cut to 1023
// characters): the text when the user pressed OK, else "". "" too when the
// dialog would not fit its 30000-byte template.
ZO_API String ZoAsk(const String& title, const String& what, const String& defval);
// The dialog procedure of ZoAsk, called by the host. lParam is pointer-wide.
ZO_API int16_t ZoDialogProc(uint16_t hDlg, uint16_t message, uint16_t wParam, intptr_t lParam);

// ---- Windows of the calling task ----
// A window is an entry that every process of the user sees (docs/shell.md).

enum : int { ZoSwHide = 0, ZoSwShowNormal = 1, ZoSwShowMinimized = 2, ZoSwShow = 5, ZoSwMinimize = 6, ZoSwRestore = 9 };

// A new hidden top-level window; 0 when none can be made.
ZO_API uint16_t ZoCreateWindow(const String& title);
// The caller's own windows only; 0 for others.
ZO_API int ZoDestroyWindow(uint16_t hwnd);
// Shows, hides, minimises or restores (ZoSw...); non-zero when it was visible.
ZO_API int ZoShowWindow(uint16_t hwnd, int cmd);
ZO_API int ZoIsWindowVisible(uint16_t hwnd);
ZO_API int ZoIsIconic(uint16_t hwnd);
// The window with the input focus, 0 for none.
ZO_API uint16_t ZoGetFocus();

#endif
