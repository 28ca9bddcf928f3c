// Reading compiled dialog templates, standard and extended, field by field.
#pragma once

#include "win32/kernel/Types.h"

#include <string>
#include <vector>

namespace korvelin::user {

// A name or ordinal of a template: class, menu or item text.
struct TemplateName {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::string text;  // cp1252
    bool empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItemTemplate {
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateName cls, text;
    std::vector<BYTE> creationData;
};

struct DialogTemplateData {
    bool extended = false;
    DWORD style = 0, exStyle = 0, helpId = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu, cls;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charSet = 0;
    std::string face;
    std::vector<DialogItemTemplate> items;
};

// False for a template that ends before its last field.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplateData& out);

}  // namespace korvelin::user
