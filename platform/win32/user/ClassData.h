// A registered window class (inside of the window layer).
#pragma once

#include "win32/user/Messages.h"

#include <memory>
#include <string>
#include <vector>

namespace korvelin::user {

struct ClassData {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    std::vector<BYTE> clsExtra;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr, iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr;
    bool global = false;
    bool system = false;  // the layer's own classes, found from every module
};

std::shared_ptr<ClassData> FindClass(LPCSTR name, HINSTANCE instance);
// The class's atom, or 0 with the last error set for a class that exists; std::bad_alloc, with
// nothing registered, where memory runs short.
ATOM RegisterClassData(ClassData data);

}  // namespace korvelin::user
