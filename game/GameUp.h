/*
 * The level's "up": the direction opposite to its gravity, which the rider
 * keeps itself upright along and both game cameras use as their up vector.
 */
#pragma once
#include "world/LevelFile.h"

// (cos a sin p', sin a sin p', cos p') with a = Gravity_Angle, p' = Gravity_Pitch - pi.
Vec3 Game_UpVector(const SLevelSettings& settings);
