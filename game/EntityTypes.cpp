/*
 * The program's entity types, registered once at start-up in their fixed
 * order: the game's own (tree, menu camera, rider) first, then the engine's
 * (free-fly camera, static mesh). Each registration goes to the head of the
 * registry, so the registry lists them from the last registered to the first.
 */
#include "world/Entity.h"
#include "world/FPSCameraEntity.h"
#include "world/MeshEntity.h"

void Entity_RegisterTypes()
{
    // The game's "Tree", "MenuCam" and "Rider" come here, in that order.
    CFPSCameraEntity::RegisterType();
    CMeshEntity::RegisterType();
}
