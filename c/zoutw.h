// The builders of ZoAsk's dialog template (c/zoutw.cpp), for the library and
// its white-box tests. Sizes are in character cells of 4 x 8 dialog units
// unless a name says otherwise; the template is a String of bytes.
#ifndef ZOUT_ZOUTW_H
#define ZOUT_ZOUTW_H

#include "str.h"

#include <cstdint>

// The identifiers of the question's text and of the edit line in ZoAsk's
// dialog (its buttons are HostIdOk and HostIdCancel, hostdialog.h).
enum : uint16_t { DialogQuestionId = 200, DialogEditId = 201 };

struct Coords {
    int16_t x, y, width, height;  // dialog units
};

void SetCoords(Coords& c, int16_t x, int16_t y, int16_t width, int16_t height);
String BuildDialogHeader(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t Style, const String& Title,
                         uint8_t NumberOfItems);
String AddControl(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t ID, uint8_t Class, uint32_t Style,
                  const String& Text);
String BuildDialogResource(const String& Title, const String& What);
// The top-left cell that centres a dialog of that many cells on the screen.
void CenterizeDialog(int16_t& X, int16_t& Y, int16_t DialogWidth, int16_t DialogHeight);
int16_t PixelsToDialogXUnits(int16_t Pixels);
int16_t PixelsToDialogYUnits(int16_t Pixels);
// The rows a text needs: its line feeds and 2.
int16_t TextHeight(const String& Text);

// The block ZoAsk hands to the host: the template, zero-filled to its size.
constexpr unsigned DialogBlockSize = 30000;
// Null when the block cannot be had or the template would not fit it.
unsigned char* BuildDialog(const String& title, const String& what);
void FreeDialog(unsigned char* Dialog);

#endif
