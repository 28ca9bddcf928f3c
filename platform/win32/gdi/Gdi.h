// Everything of GDI in one include.
#pragma once

#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Blit.h"
#include "win32/gdi/Brushes.h"
#include "win32/gdi/Clipping.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Icons.h"
#include "win32/gdi/Pens.h"
#include "win32/gdi/Rects.h"
#include "win32/gdi/Region.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/gdi/Text.h"
