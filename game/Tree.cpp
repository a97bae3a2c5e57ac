/*
 * Keeps a tree's entity position, its drawn client and an optional capsule body in step. Each
 * update first switches the body by camera distance; for a cut tree it then advances the position,
 * copies it to the client and files the client again in the level's spatial index. g_Level must
 * exist before a tree is made and outlast it, since the constructor and destructor both use it.
 */
#include "game/Tree.h"
#include "core/TextReader.h"
#include "game/GameState.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "world/GameLevel.h"
#include "world/Physics.h"

static SEntityType s_TreeType;

SEntityType* CTree::RegisterType()
{
    return Entity_RegisterType(&s_TreeType, "Tree", Create);
}

CEntity* CTree::Create(GPropertyMap& props)
{
    return Entity_Make<CTree>(props, s_TreeType);
}

CTree::CTree(GPropertyMap& props) : CEntity(props), physicsActive(0), cut(0), fallDirection{0, 0, 0}, body(nullptr)
{
    G_ASSERT(g_Level);
    client.Position = position;
    client.Scale = {2, 2, 2};
    // A tree turned or scaled in the editor keeps it in the saved level.
    if (GMapNode<GString, GString>* scale = props.Find(GString("Scale")))
        client.Scale = Entity_ParseVec3(scale->value);
    if (GMapNode<GString, GString>* rotation = props.Find(GString("Rotation")))
    {
        s32 pos = 0;
        Vec4 r = F_ReadVec4(rotation->value, pos);
        client.Rotation = {r.x, r.y, r.z, r.w};
    }
    client.StorePrevTransform();
    client.Mesh = Mesh_Load(GString(TREE_MESH_NAME));
    client.UpdateBounds(true, true);
    g_Level->AddRenderable(&client);
}

CTree::~CTree()
{
    if (body)
        Phy_DestroyBody(body);
    body = nullptr;
    physicsActive = 0;
    Mesh_Release(client.Mesh);
    g_Level->RemoveRenderable(&client);
    client.NodeRefs.Free();
}

IRenderable* CTree::RenderClient()
{
    return &client;
}

void CTree::WriteProperties(GPropertyMap& props)
{
    CEntity::WriteProperties(props);
    const Vec3& s = client.Scale;
    const Quat& r = client.Rotation;
    // Must match the constructor's default scale: a key left out here loads back as 2;2;2.
    if (s.x != 2 || s.y != 2 || s.z != 2)
        props[GString("Scale")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", s.x, s.y, s.z);
    if (r.x != 0 || r.y != 0 || r.z != 0 || r.w != 1)
        props[GString("Rotation")].Format(4 * GSTRING_FLOAT_TEXT + 3, "%f;%f;%f;%f", r.x, r.y, r.z, r.w);
}

bool CTree::FollowClient(const IRenderable* moved)
{
    if (moved != &client)
        return false;
    position = client.Position;
    if (body)
    {
        // The capsule takes its place only at creation, so it is destroyed and made anew; a cut
        // tree gets none back.
        SetPhysicsActive(this, 0);
        SetPhysicsActive(this, 1);
    }
    return true;
}

void CTree::Cut(CTree* tree, const Vec3& riderPosition)
{
    // A second cut would count the tree twice and turn its flight.
    if (tree->cut)
        return;
    tree->fallDirection = Vec3_Normalized(tree->position - riderPosition);
    g_TreesCut += 1;
    tree->cut = 1;
}

void CTree::SetPhysicsActive(CTree* tree, int on)
{
    if (on && !tree->cut && !tree->body)
    {
        const Vec3& p = tree->client.Position;
        tree->body = Phy_CreateCapsuleBody(3, 100, p.x, p.y, p.z, 0);
        tree->body->setRestitution(3.0f);
    }
    else if (!on && tree->body)
    {
        Phy_DestroyBody(tree->body);
        tree->body = nullptr;
    }
    // Records the request, not the result: a cut tree switched on has 1 here and a null body.
    tree->physicsActive = on;
}

void CTree::UpdateProximity(CTree* tree)
{
    int wanted = (g_Camera.Position - tree->client.Position).Length() < TREE_BODY_DISTANCE;
    if (wanted != tree->physicsActive)
        SetPhysicsActive(tree, wanted);
}

void CTree::Update(float dt)
{
    UpdateProximity(this);
    if (!cut)
        return;
    // With dt 0.02 the tree moves 300 * 0.02 = 6 units; a zero direction leaves it in place.
    position += fallDirection * (TREE_FLIGHT_SPEED * dt);
    client.Position = position;
    client.StorePrevTransform();
    client.UpdateBounds(true, false);
    client.Box = client.GetAABB();
    g_Level->Spatial->RemoveClient(&client);
    g_Level->Spatial->AddClient(&client);
    // Drops a body left from before the cut, and clears the flag UpdateProximity sets near the
    // camera.
    SetPhysicsActive(this, 0);
}
