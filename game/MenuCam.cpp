/*
 * Builds a fixed view from a level's properties and imposes it on the global camera in every step,
 * so other changes to that camera do not last. The target travels as text: the constructor parses
 * it and WriteProperties puts it back under the same key.
 */
#include "game/MenuCam.h"
#include "game/GameUp.h"
#include "render/Camera.h"
#include "world/GameLevel.h"

static SEntityType s_MenuCamType;

SEntityType* CMenuCam::RegisterType()
{
    return Entity_RegisterType(&s_MenuCamType, "MenuCam", Create);
}

CEntity* CMenuCam::Create(GPropertyMap& props)
{
    return Entity_Make<CMenuCam>(props, s_MenuCamType);
}

CMenuCam::CMenuCam(GPropertyMap& props) : CEntity(props)
{
    // Every level's slope falls towards -Y: without a target, look down it.
    target = position + Vec3{0, -1, 0};
    // The default above needs the position, which the base constructor has to set first; a stored
    // target replaces it.
    GMapNode<GString, GString>* t = props.Find(GString("Target"));
    if (t)
        target = Entity_ParseVec3(t->value);
}

void CMenuCam::Update(float dt)
{
    g_Camera.Position = position;
    g_Camera.Target = target;
    g_Camera.Up = Game_UpVector(g_Level->Settings);
    Cam_GetState(g_CamPrevState);
    Cam_GetState(g_CamCurState);
}

void CMenuCam::WriteProperties(GPropertyMap& props)
{
    CEntity::WriteProperties(props);
    // Room for three numbers and the two semicolons, in the x;y;z form the constructor reads.
    props[GString("Target")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", target.x, target.y, target.z);
}
