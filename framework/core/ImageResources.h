// PNG images stored as resources of type "IMAGE" (in the executable or in the image module),
// decoded once per module and identifier into a process-wide cache. Callers either get their own
// copy or share the cached bitmap.
#pragma once

#include "win32/kernel/Types.h"

struct IStream;
namespace Gdiplus {
class Bitmap;
}

// The bitmap of image resource `id` from `module` (searched first) or the current resource
// module; null for id 0 or a missing or undecodable image. With `shared` the cache owns the
// result (valid until the cache is emptied), otherwise the caller deletes it.
Gdiplus::Bitmap* LoadImageBitmap(UINT id, HMODULE module, bool shared);
// LoadImageBitmap without a module, not shared.
Gdiplus::Bitmap* GetImageResource(UINT id);
// A read-only stream over a resource (searched in `module` first, then in the current resource
// module), or null.
IStream* OpenResourceStream(LPCSTR type, LPCSTR name, HMODULE module);
// Deletes every cached bitmap.
void ClearImageCache();
