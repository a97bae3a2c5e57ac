/*
 * The eye of the frame being drawn.
 */
#include "world/ViewOrigin.h"

Vec3 g_ViewOrigin = {0, 0, 0};
