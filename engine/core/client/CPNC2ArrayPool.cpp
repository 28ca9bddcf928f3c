/*
 * Defines the single pool object that the header declares for its users.
 */
#include "engine/core/client/CPNC2ArrayPool.h"

namespace Gdiplus {

CPNC2ArrayPool g_PNC2ArrayPool;

}  // namespace Gdiplus
