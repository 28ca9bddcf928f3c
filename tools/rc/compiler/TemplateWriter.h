// Writes the binary resource layouts documented in win32/kernel/ResourceFormats.h from the same
// structures its parsers produce. Texts are cp1252 and become UTF-16.
#pragma once

#include "win32/kernel/ResourceFormats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void align(size_t n);
    // cp1252 text as UTF-16 with its 0 unit.
    void text(const std::string& cp1252);
    void nameOrOrdinal(const korvelin::ResourceNameOrOrdinal& v);
    void append(const void* data, size_t size);

    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Both forms by `extended`. The DIALOG form keeps the low 16 bits of item ids.
std::vector<uint8_t> WriteDialogTemplate(const korvelin::DialogTemplate& dialog);
// Both forms by `extended`. In the MENU form a separator (MFT_SEPARATOR in `type`) is written as
// an item with id 0 and empty text.
std::vector<uint8_t> WriteMenuTemplate(const korvelin::MenuTemplate& menu);
std::vector<uint8_t> WriteAcceleratorTable(const std::vector<korvelin::AcceleratorEntry>& entries);
// Sixteen strings of UTF-16 units.
std::vector<uint8_t> WriteStringBlock(const std::u16string (&strings)[16]);
std::vector<uint8_t> WriteIconGroup(const korvelin::IconGroup& group);

}  // namespace rc
