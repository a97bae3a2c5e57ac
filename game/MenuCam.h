/*
 * "MenuCam": the fixed camera of the menu level. Each step it looks from its
 * position at its target with the level's up, and writes both camera
 * snapshots so that frames show it without blending.
 */
#pragma once
#include "world/Entity.h"

class CMenuCam : public CEntity
{
public:
    Vec3 target;  // point looked at

    // "_POS" places it; "Target" (x;y;z) is looked at, by default the point
    // one unit down the slope (-Y) at the camera's height.
    explicit CMenuCam(GPropertyMap& props);
    void Update(float dt) override;
    // The base's keys and "Target", so a saved menu level keeps the view.
    void WriteProperties(GPropertyMap& props) override;

    static SEntityType* RegisterType();
    static CEntity* Create(GPropertyMap& props);
};
