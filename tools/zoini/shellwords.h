// The reader of `zoini batch` input: splits a text into commands of words by
// the quoting rules of the POSIX shell, and nothing else of the shell.
//
// - Blanks and tabs separate words; an unquoted line end ends a command (a CR
//   just before it belongs to the line end). Lines without words are skipped.
// - A "#" that begins a word starts a comment that runs to the end of the line.
// - '...' keeps everything up to the next "'" as it stands.
// - "..." keeps everything up to the next unescaped '"'; inside, a backslash
//   escapes only $ ` " \ and the line end, and stays a backslash before any
//   other character.
// - Outside quotes a backslash keeps the next character as it stands.
// - A backslash before a line end (quoted with "..." or not) joins the lines.
// - '' and "" make an empty word.
// There is no expansion: $, `, ~, *, ; and | are ordinary characters.
// A quoted line end stays in its word; the caller decides what it allows.
#ifndef ZOUT_SHELLWORDS_H
#define ZOUT_SHELLWORDS_H

#include <string>
#include <vector>

struct ShellCommand {
    unsigned line;  // the line its first word starts on, counted from 1
    std::vector<std::string> words;
};

// The commands of text, in order. False when the text cannot be split (an
// unterminated quote, a NUL byte); error then says why and on which line,
// e.g. "line 3: unterminated quote".
bool splitShellCommands(const std::string& text, std::vector<ShellCommand>* commands, std::string* error);

#endif
