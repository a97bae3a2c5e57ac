/*
 * "StaticMesh": a placed model drawn through an embedded mesh render client.
 * The client is in the level's spatial index and renderable list from the
 * entity's construction to its destruction; the entity holds one reference to
 * its mesh. In edit mode a changed transform of the client (the editor moves
 * it) refiles the client under its new box.
 */
#pragma once
#include "render/GameRender.h"
#include "world/Entity.h"

class CMeshEntity : public CEntity
{
public:
    SMeshClient client;  // draws the mesh; registered with the level

    // "MeshName" (required: fatal without it), "Position", "Scale", "Rotation".
    explicit CMeshEntity(GPropertyMap& props);
    ~CMeshEntity() override;
    void Update(float dt) override;
    // The base's position, then the client's position, scale and rotation (52 bytes).
    void Serialize(FArchive& archive) override;
    // The base's keys, "MeshName", "Position", "Scale" and "Rotation".
    void WriteProperties(GPropertyMap& props) override;
    // Its client moved: the entity's position follows at once.
    bool FollowClient(const IRenderable* moved) override;
    IRenderable* RenderClient() override;

    static SEntityType* RegisterType();
    static CEntity* Create(GPropertyMap& props);
};
