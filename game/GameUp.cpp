/*
 * Turns the two gravity angles of a level into the opposite unit vector.
 */
#include "game/GameUp.h"
#include "core/Types.h"

#include <cmath>

Vec3 Game_UpVector(const SLevelSettings& settings)
{
    float a = settings.Gravity_Angle;
    // Half a turn of pitch reverses the direction: a Gravity_Pitch of pi gives p = 0 and up (0, 0,
    // 1).
    float p = settings.Gravity_Pitch - C_PI;
    return {cosf(a) * sinf(p), sinf(a) * sinf(p), cosf(p)};
}
