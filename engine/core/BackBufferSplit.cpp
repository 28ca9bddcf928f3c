#include "engine/core/BackBufferSplit.h"

using korvelin::gdi::Region;

std::vector<BackBufferPiece> SplitOverPrimary(const RECT& client, const Region& desktop, const RECT& primary)
{
    std::vector<BackBufferPiece> pieces;
    const Region B(primary);
    Region R = Region(client) & desktop;

    const Region onPrimary = B & R;
    if (!onPrimary.empty()) {
        pieces.push_back({onPrimary.bounds(), 0, 0});
        R = R - B;
    }
    if (R.empty())
        return pieces;

    const LONG tileWidth = primary.right - primary.left;
    const LONG tileHeight = primary.bottom - primary.top;
    if (tileWidth <= 0 || tileHeight <= 0)
        return pieces;

    // Each tile of the rest is moved onto the back-buffer rectangle, its top-left corner on the
    // rectangle's, so that the tiles cover the rest wherever the rectangle lies.
    const RECT box = R.bounds();
    for (LONG y = box.top; y < box.bottom; y += tileHeight) {
        for (LONG x = box.left; x < box.right; x += tileWidth) {
            const LONG offsetX = x - primary.left;
            const LONG offsetY = y - primary.top;
            Region moved = R;
            moved.offset(-offsetX, -offsetY);
            const Region tile = moved & B;
            for (const RECT& r : tile.rects())
                pieces.push_back({r, offsetX, offsetY});
        }
    }
    return pieces;
}

bool WholeOnPrimary(const RECT& client, const RECT& primary, BackBufferPiece* piece)
{
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    if (width <= 0 || height <= 0 || width > primary.right - primary.left || height > primary.bottom - primary.top)
        return false;
    *piece = {{primary.left, primary.top, primary.left + width, primary.top + height}, client.left - primary.left,
              client.top - primary.top};
    return true;
}
