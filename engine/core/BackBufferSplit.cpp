/*
 * Divides a client rectangle into pieces that fit the primary back-buffer rectangle, each with the
 * offset that takes it back to its place on the screen. SplitOverPrimary first cuts out what lies
 * on the primary, then lays a grid of tiles over the rest, while WholeOnPrimary gives one
 * unclipped piece.
 */
#include "engine/core/BackBufferSplit.h"

std::vector<BackBufferPiece> SplitOverPrimary(const RECT& client, const ScreenRegion& desktop, const RECT& primary)
{
    std::vector<BackBufferPiece> pieces;
    const ScreenRegion B(primary);
    ScreenRegion R = ScreenRegion(client).Intersect(desktop);

    const ScreenRegion onPrimary = B.Intersect(R);
    if (!onPrimary.IsEmpty()) {
        pieces.push_back({onPrimary.GetBox(), 0, 0});
        R = R.Subtract(B);
    }
    if (R.IsEmpty())
        return pieces;

    const LONG tileWidth = primary.right - primary.left;
    const LONG tileHeight = primary.bottom - primary.top;
    // A step of zero or less would keep the loops below from reaching their end.
    if (tileWidth <= 0 || tileHeight <= 0)
        return pieces;

    // Each tile of the rest is moved onto the back-buffer rectangle, its top-left corner on the
    // rectangle's, so that the tiles cover the rest wherever the rectangle lies.
    const RECT box = R.GetBox();
    for (LONG y = box.top; y < box.bottom; y += tileHeight) {
        for (LONG x = box.left; x < box.right; x += tileWidth) {
            const LONG offsetX = x - primary.left;
            const LONG offsetY = y - primary.top;
            // With a primary of 0,0 to 800,600 and a rest of 800,0 to 1000,600, the offset is
            // 800,0 and the tile becomes 0,0 to 200,600.
            const ScreenRegion tile = R.Offset(-offsetX, -offsetY).Intersect(B);
            if (tile.IsEmpty())
                continue;
            if (tile.IsSimple()) {
                pieces.push_back({tile.GetBox(), offsetX, offsetY});
            } else {
                // A tile of irregular shape becomes several pieces that share one offset.
                for (const RECT& r : tile.GetRects())
                    pieces.push_back({r, offsetX, offsetY});
            }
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
