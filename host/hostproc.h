// Platform layer: loaded modules and started programs.
//
// A module is a loaded shared object or the program itself, known by its
// nickname: the file name without a leading "lib" and without ".so" and what
// follows it, in any letter case ("zout" and "ZOUT" find libzout.so.0). A
// module handle is the module's load address, 0 for none.
//
// Programs are started without a shell: the command line is split into the
// program and its arguments (blanks separate them; "..." groups blanks into
// one argument; a backslash is literal except before a quote, where 2n
// backslashes give n and open or close a quoted run, and 2n+1 give n and a
// literal quote), so nothing in its text can run a further command. A
// program named with a drive or a "\" is found through the DOS name mapping
// (hostfile.h), a bare name along PATH. The handle of a started program is a
// small number above 32 that this process keeps until the program has ended
// and been reaped.
#ifndef ZOUT_HOSTPROC_H
#define ZOUT_HOSTPROC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using HostModule = uintptr_t;

HostModule hostModuleHandle(const char* nickName);
// The module that holds the code or data at address.
HostModule hostModuleOf(const void* address);
// The module's full file name in DOS form into buf (cut to size - 1
// characters and a zero); the count written, 0 when the module is not loaded.
std::size_t hostModuleFileName(HostModule module, char* buf, std::size_t size);

// The arguments of a command line, split as above.
std::vector<std::string> hostSplitCommandLine(const char* commandLine);

// Starts the program of commandLine (showFlag is the window state asked for;
// programs here have no windows to show). Above 32: the program's handle. 32
// or less, when it cannot start: 0 no memory or resources, 2 file not found,
// 3 path not found, 5 access denied, 11 not a program.
uint16_t hostWinExec(const char* commandLine, int showFlag);
// 1 while the program of handle runs, 0 once it has ended (the first call
// after its end reaps it and lets the handle go) and for unknown handles.
int hostModuleUsage(uint16_t handle);

#endif
