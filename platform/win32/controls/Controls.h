// The standard controls of the window layer in one include, and their registration.
#pragma once

#include "win32/controls/Button.h"
#include "win32/controls/ComboBox.h"
#include "win32/controls/Edit.h"
#include "win32/controls/ListBox.h"
#include "win32/controls/ScrollBar.h"
#include "win32/controls/Static.h"

namespace korvelin::controls {

// Registers "Button", "Static", "Edit", "ListBox", "ComboBox", "ComboLBox" and "ScrollBar"
// as global classes, so that CreateWindowEx and dialog templates (class ordinals 0x80 to
// 0x85) make them. Programs call it once at start-up, before their first dialog; later calls
// register only what an earlier one could not. False, with the last error of RegisterClassA
// (ERROR_NOT_ENOUGH_MEMORY), where a class could not be registered.
bool RegisterStandardControls();

}  // namespace korvelin::controls
