// The compiled-resource parsers on arbitrary bytes.
#include "win32/kernel/ResourceFormats.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Hands the same bytes to each parser in turn and ignores what they return, so a bad input shows
// up only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    korvelin::DialogTemplate dialog;
    korvelin::ParseDialogTemplate(data, size, dialog);
    korvelin::MenuTemplate menu;
    korvelin::ParseMenuTemplate(data, size, menu);
    std::vector<korvelin::AcceleratorEntry> accel;
    korvelin::ParseAcceleratorTable(data, size, accel);
    std::u16string text;
    // A Win32 string table block holds sixteen strings, so indices 0 to 15 reach each slot.
    for (UINT i = 0; i < 16; ++i)
        korvelin::ReadStringFromBlock(data, size, i, text);
    korvelin::IconGroup group;
    korvelin::ParseIconGroup(data, size, group);
    WORD x, y;
    const BYTE* image;
    size_t imageSize;
    korvelin::ParseCursorImage(data, size, x, y, image, imageSize);
    return 0;
}
