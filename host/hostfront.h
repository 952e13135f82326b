// Platform layer: the front ends that play the user of dialogs and message
// boxes (hostdialog.h). One is chosen for each dialog or box:
// - scripted, when the environment variable ZOUT_DIALOG_SCRIPT names a file
//   of answers: each dialog takes the next answer, a line "ok TEXT" (OK with
//   TEXT in the edit line; "ok" alone leaves it empty) or "cancel"; blank
//   lines and lines starting with "#" are skipped; a dialog finding no answer
//   left, or an answer it cannot read, is cancelled. Message boxes take no
//   answer and return at once. When ZOUT_DIALOG_LOG names a file, every
//   dialog and box is recorded there, one line each: "dialog CAPTION:
//   TEXTS [EDIT LINE] -> ok TEXT" (or "-> cancel"), "message CAPTION: TEXT",
//   with line breaks and backslashes written as \n, \r and \\;
// - the terminal, when the process has a controlling terminal: the caption,
//   the texts and the edit line, edited in place (Enter is OK; Escape, or
//   end of input on an empty line, is Cancel); a box waits for Enter;
// - none: dialogs are cancelled at once, boxes return at once.
#ifndef ZOUT_HOSTFRONT_H
#define ZOUT_HOSTFRONT_H

#include <memory>
#include <string>
#include <vector>

// What a front end sees of a dialog.
struct HostDialogView {
    std::string caption;
    struct Text {
        std::string text;
        unsigned rows;  // the lines its box has room for
        bool shaded;    // the dialog procedure gave it a light background
    };
    std::vector<Text> texts;
    bool hasEdit = false;
    std::string edit;
    std::string okText = "OK", cancelText = "Cancel";
};

struct HostAnswer {
    bool ok = false;
    std::string text;
    bool final = true;  // no other answer could follow this one
};

class HostFrontEnd {
public:
    virtual ~HostFrontEnd() = default;
    virtual HostAnswer ask(const HostDialogView& view) = 0;
    // buttons: the identifiers of the box's buttons, the default first.
    virtual int tell(const std::string& caption, const std::string& text, const std::vector<int>& buttons) = 0;
};

// The front end for the next dialog or box.
std::unique_ptr<HostFrontEnd> hostChooseFrontEnd();

#endif
