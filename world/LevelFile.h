/*
 * What a level file holds: the scene settings and one definition per entity
 * record. The reader and writer themselves are CLevel operations (GameLevel.h).
 */
#pragma once
#include "core/GString.h"
#include "core/Vector.h"
#include "world/Entity.h"

#define LEVEL_SAVE_PATH "Data/Levels/_TmpSkelvarn.kvm"        // the editor's level file
#define LEVEL_SAVE_HEIGHTMAP "Data/Levels/_TmpSkelvarn.png"   // its sculpted heights, 8-bit grey
#define LEVEL_SAVE_TERRAIN "Data/Levels/_TmpSkelvarn.trn"     // its terrain description

// The scene parameters of a level; angles in radians.
struct SLevelSettings
{
    GString TerrainFile;                        // terrain file=, "" for none
    Vec3 TerrainSize = {0, 0, 0};               // terrain sx, sy, sz: half sizes in x, y and height scale
    s32 RandomSeed = 1337;                      // terrain random=
    float LightDir_Angle = 0;                   // scene lda: light azimuth
    float LightDir_Pitch = 0;                   // scene ldp: light angle from the up axis
    float ShadowUpLength = 1;                   // not in the file
    Vec3 LightColor = {1, 1, 1};                // scene lcr, lcg, lcb
    Vec3 AmbientColor = {0.1f, 0.15f, 0.2f};    // not in the file
    float CloudAmount = 0.1f;                   // scene cldam: w of "LightDir"
    GString SkyTexture;                         // scene sky=
    float RayPower = 0.5f;                      // written as raypwr, never read
    Vec3 FogColor = {0.5f, 0.5f, 0.5f};         // scene fcr, fcg, fcb
    float FogDist = 1000;                       // scene fdist
    float FogExp = 2;                           // scene fexp
    float SkyFog = 0;                           // scene skfam
    float SkyFogExp = 4;                        // scene skfexp
    float ClipDist = 1000;                      // scene cldst
    float Wind_Angle = 0;                       // scene winda
    float Wind_Pitch = 0;                       // scene windp
    float Wind_Speed = 0;                       // scene windr
    float Gravity_Angle = 0;                    // scene grava
    float Gravity_Pitch = 3.1415927f;           // scene gravp
    float Gravity_Strength = 10;                // scene gravr
};

// One entity record of a level file.
struct SEntityDef
{
    GString TypeName;         // the registered entity type's name
    GPropertyMap Properties;  // key=value pairs, keys unique
};
