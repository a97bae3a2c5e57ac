/*
 * The sound subsystem as the rest of the program sees it: the sound system
 * g_SoundSystem and the emitters that game objects own and load, play, gain
 * and release through it.
 */
#pragma once
#include "sound/SoundSystem.h"
#include "sound/SoundEmitter.h"
