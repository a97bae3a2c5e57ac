/*
 * The eye of the live camera for the frame being drawn; distance culls and
 * levels of detail measure from it. The frame passes set it.
 */
#pragma once
#include "core/Vector.h"

extern Vec3 g_ViewOrigin;  // render units
