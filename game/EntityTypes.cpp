/*
 * The program's entity types, registered once at start-up in their fixed
 * order: the game's own (tree, menu camera, rider) first, then the engine's
 * (free-fly camera, static mesh). Each registration goes to the head of the
 * registry, so the registry lists them from the last registered to the first.
 */
#include "game/MenuCam.h"
#include "game/Rider.h"
#include "game/Tree.h"
#include "world/Entity.h"
#include "world/FPSCameraEntity.h"
#include "world/MeshEntity.h"

void Entity_RegisterTypes()
{
    CTree::RegisterType();
    CMenuCam::RegisterType();
    CRider::RegisterType();
    CFPSCameraEntity::RegisterType();
    CMeshEntity::RegisterType();
}
