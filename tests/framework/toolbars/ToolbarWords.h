// Builds toolbar resources word by word for the tests: the header, background lists and every
// record kind, with 32-bit values written high word first as the format stores them.
#pragma once

#include "framework/toolbars/AFToolbarDefinition.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tbtest {

struct Words {
    std::vector<WORD> w;

    Words& Add(std::initializer_list<int> values)
    {
        for (int v : values) w.push_back(static_cast<WORD>(v));
        return *this;
    }
    Words& Dword(uint32_t v)
    {
        w.push_back(static_cast<WORD>(v >> 16));
        w.push_back(static_cast<WORD>(v & 0xFFFF));
        return *this;
    }
    // Flags, face ids, colours (red, green, blue), weights, mode mask and feature.
    Words& Header(uint32_t flags, uint32_t modeMask = 0xFFFFFFFF, uint32_t feature = 0)
    {
        Dword(flags);
        Add({0, 10, 20, 30, 500, 0, 0x1FF, 0x102, 3, 800});
        Dword(modeMask);
        return Dword(feature);
    }
    // The extended background list with one set and its end.
    Words& Backgrounds(int orientation, int tile, int start = 0, int end = 0, uint32_t mask = 0xFFFFFFFF)
    {
        Add({0xFFFF, 1, orientation, tile, start, end});
        Dword(mask);
        return Add({0});
    }
    // A full item: command, frame and overlay set, one image for every state, position, hit
    // rectangle, flags; text rectangle empty unless given.
    Words& Item(int type, int command, int x, int y, uint32_t flags = 0, int image = 0, int frameSet = 0,
                int overlaySet = 0, uint32_t mode = 0xFFFFFFFF, uint32_t feature = 0, int featureBit = 0,
                RECT hit = {0, 0, 30, 25}, RECT text = {0, 0, 0, 0})
    {
        Add({type, command, frameSet, overlaySet});
        for (int s = 0; s < 8; ++s) Add({0});
        for (int s = 0; s < 8; ++s) Add({image});
        Add({x, y});
        Add({static_cast<int>(text.left), static_cast<int>(text.top), static_cast<int>(text.right - text.left),
             static_cast<int>(text.bottom - text.top)});
        Add({0x0101});
        Add({static_cast<int>(hit.left), static_cast<int>(hit.top), static_cast<int>(hit.right - hit.left),
             static_cast<int>(hit.bottom - hit.top)});
        Dword(flags);
        Dword(mode);
        Dword(feature);
        return Add({featureBit});
    }
    // A compact item: pictures for disabled, checked and normal; hit rectangle empty (the
    // picture's alpha mask) unless given.
    Words& Compact(int type, int command, int disabled, int checked, int normal, int x, int y, uint32_t flags = 0,
                   uint32_t mode = 0xFFFFFFFF, RECT hit = {0, 0, 0, 0}, RECT text = {0, 0, 0, 0})
    {
        Add({type, command, disabled, checked, normal, x, y});
        Add({static_cast<int>(text.left), static_cast<int>(text.top), static_cast<int>(text.right - text.left),
             static_cast<int>(text.bottom - text.top)});
        Add({0x0101});
        Add({static_cast<int>(hit.left), static_cast<int>(hit.top), static_cast<int>(hit.right - hit.left),
             static_cast<int>(hit.bottom - hit.top)});
        Dword(flags);
        Dword(mode);
        Dword(0);
        return Add({0});
    }
    Words& Gradient(int direction, int flags, RECT insets, uint32_t c1, uint32_t c2, uint32_t mode = 0xFFFFFFFF)
    {
        Add({5, direction, flags, static_cast<int>(insets.left), static_cast<int>(insets.top), static_cast<int>(insets.right),
             static_cast<int>(insets.bottom)});
        Dword(c1);
        Dword(c2);
        return Dword(mode);
    }
    Words& Group(int caption, uint32_t mode, uint32_t colour, int pen, std::initializer_list<int> commands)
    {
        Add({8, caption});
        Dword(mode);
        Dword(colour);
        Add({pen});
        Add(commands);
        return Add({0});
    }
    Words& Control(int id, int x, int y, int width, int height, uint32_t mode = 0xFFFFFFFF, uint32_t feature = 0,
                   int bit = 0)
    {
        Add({1, id, x, y, width, height});
        Dword(mode);
        Dword(feature);
        return Add({bit});
    }
    Words& Separator(int type, int image, int x, int y, int width = 0, int height = 0, uint32_t mode = 0xFFFFFFFF)
    {
        Add({type, image, x, y, width, height});
        Dword(mode);
        Dword(0);
        return Add({0});
    }
    Words& FrameSet(int id, int firstImage)
    {
        Add({6, id});
        for (int s = 0; s < 8; ++s) Add({firstImage + s});
        return *this;
    }
    Words& OverlaySet(int id, int firstImage)
    {
        Add({7, id});
        for (int s = 0; s < 8; ++s) Add({0});
        for (int s = 0; s < 8; ++s) Add({firstImage + s});
        return *this;
    }

    bool Parse(AFToolbarDefinition& d) const
    {
        return AFParseToolbarResource(w.data(), static_cast<UINT>(w.size()), d);
    }
};

}  // namespace tbtest
