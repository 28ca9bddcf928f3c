/*
 * Builds string keys for names: a pointer that is really a small integer, say 7, becomes "#7";
 * other names are copied.
 */
#include "win32/user/IntegerNames.h"

#include <charconv>

namespace korvelin::user {

std::string OrdinalText(uintptr_t number)
{
    char text[24] = "#";
    char* end = std::to_chars(text + 1, text + sizeof text, number).ptr;
    return std::string(text, end);
}

std::string NameKey(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? OrdinalText(reinterpret_cast<uintptr_t>(name)) : std::string(name);
}

}  // namespace korvelin::user
