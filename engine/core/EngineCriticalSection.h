// The engine's locks spin before they block.
#pragma once

#include "win32/kernel/Sync.h"

// Initialises a critical section with a spin count of 4000 where the system offers spinning.
void InitEngineCriticalSection(CRITICAL_SECTION* section);
