// The scene menu's rows over the level's settings.
#include "editor/SceneMenu.h"
#include "editor/EditorPanel.h"
#include "world/GameLevel.h"

#include <cfloat>

// Option numbers start at 1, and any other number gets the undefined label. The returned reference
// is the caller's own string.
GString& SMenu_Scene::GetOptionName(GString& out, int i)
{
    out = i == 1 ? "Change sky texture" : EDITOR_OP_UNDEFINED;
    return out;
}

// The rows hold pointers into s, so they are usable only while s exists, and the table must be
// built again for another settings object.
void Editor_SceneRows(SLevelSettings& s, SSceneRow out[SCENE_ROW_COUNT])
{
    const float big = FLT_MAX;
    // The table must have exactly SCENE_ROW_COUNT entries: one more does not compile, while one
    // fewer compiles and leaves a last row with null label and field.
    const SSceneRow rows[SCENE_ROW_COUNT] = {
        {1038, "LightDir_Angle", &s.LightDir_Angle, -big, big},
        {1039, "LightDir_Pitch", &s.LightDir_Pitch, -big, big},
        {1041, "LightColor_R", &s.LightColor.x, 0, 10},
        {1042, "LightColor_G", &s.LightColor.y, 0, 10},
        {1043, "LightColor_B", &s.LightColor.z, 0, 10},
        {1045, "AmbientColor_R", &s.AmbientColor.x, 0, 10},
        {1046, "AmbientColor_G", &s.AmbientColor.y, 0, 10},
        {1047, "AmbientColor_B", &s.AmbientColor.z, 0, 10},
        {1049, "CloudAmount", &s.CloudAmount, 0, 1},
        {1050, "RayPower", &s.RayPower, 0, 1},
        {1051, "FogColor_R", &s.FogColor.x, 0, 10},
        {1052, "FogColor_G", &s.FogColor.y, 0, 10},
        {1053, "FogColor_B", &s.FogColor.z, 0, 10},
        {1054, "FogDist", &s.FogDist, 10, big},
        {1055, "FogExp", &s.FogExp, 0.01f, 100},
        {1056, "SkyFog", &s.SkyFog, 0, 1},
        {1057, "SkyFogExp", &s.SkyFogExp, 0.01f, 100},
        {1058, "ClipDist", &s.ClipDist, 10, big},
        {1060, "Wind_Angle", &s.Wind_Angle, -big, big},
        {1061, "Wind_Pitch", &s.Wind_Pitch, -big, big},
        {1062, "Wind_Speed", &s.Wind_Speed, -big, big},
        {1063, "Gravity_Angle", &s.Gravity_Angle, -big, big},
        {1064, "Gravity_Pitch", &s.Gravity_Pitch, -big, big},
        {1065, "Gravity_Strength", &s.Gravity_Strength, -big, big},
    };
    for (int i = 0; i < SCENE_ROW_COUNT; i++)
        out[i] = rows[i];
}

void SMenu_Scene::Update(float dt)
{
    SSceneRow rows[SCENE_ROW_COUNT];
    // The pointers go straight into the level's settings, so a value written through a row needs
    // no copying back. Building the rows on every update also keeps them on the current level's
    // fields.
    Editor_SceneRows(level->Settings, rows);
    for (const SSceneRow& row : rows)
        EditorPanel_FloatRow(level, row.id, row.label, row.field, row.min, row.max);
}
