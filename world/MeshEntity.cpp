/*
 * Builds a drawn entity from string properties and turns it back into properties or archived
 * floats. The static type record ties registration to Create, which passes the property map on to
 * the constructor. From then on the client holds the transform that is drawn and saved, and the
 * entity's position is copied from it. In edit mode Update compares the client's transform with
 * its previous one to find moves made from outside. g_Level must exist at construction, update and
 * destruction.
 */
#include "world/MeshEntity.h"
#include "core/Error.h"
#include "core/TextReader.h"
#include "render/GameMesh.h"
#include "world/GameLevel.h"

static SEntityType s_MeshType;

SEntityType* CMeshEntity::RegisterType()
{
    return Entity_RegisterType(&s_MeshType, "StaticMesh", Create);
}

CEntity* CMeshEntity::Create(GPropertyMap& props)
{
    return Entity_Make<CMeshEntity>(props, s_MeshType);
}

CMeshEntity::CMeshEntity(GPropertyMap& props) : CEntity(props)
{
    G_ASSERT(g_Level);
    if (!props.Find(GString("MeshName")))
        C_FatalError("CMeshEntity - StaticMesh entity without \"MeshName\"\n");
    // The loop does not depend on key order. A missing Position, Scale or Rotation leaves that
    // part of the client as it was.
    GMapIterator<GString, GString> it(props);
    for (it.Begin(); it.current; it.Next())
    {
        const GString& key = it.current->key;
        const GString& value = it.current->value;
        if (key == GString("MeshName"))
        {
            client.Mesh = Mesh_Load(value);
            client.UpdateBounds(true, true);
        }
        else if (key == GString("Position"))
        {
            position = Entity_ParseVec3(value);
            client.Position = position;
        }
        else if (key == GString("Scale"))
            client.Scale = Entity_ParseVec3(value);
        else if (key == GString("Rotation"))
        {
            s32 pos = 0;
            Vec4 r = F_ReadVec4(value, pos);
            client.Rotation = {r.x, r.y, r.z, r.w};
        }
    }
    client.StorePrevTransform();
    // The transform keys may have come after MeshName, so the bounds are computed again before the
    // level gets the client.
    client.UpdateBounds(true, false);
    g_Level->AddRenderable(&client);
}

CMeshEntity::~CMeshEntity()
{
    G_ASSERT(g_Level);
    Mesh_Release(client.Mesh);
    g_Level->RemoveRenderable(&client);
    client.NodeRefs.Free();
}

static bool Mesh_Differ(const float* a, const float* b, int n)
{
    for (int i = 0; i < n; i++)
        if (a[i] != b[i])
            return true;
    return false;
}

// The first changed part of the transform becomes the previous one; true when one changed.
static bool Mesh_TakeChange(SMeshClient& c)
{
    // One part is taken per call: when position and scale both changed, this update takes the
    // position and the next one the scale, each refiling the client.
    if (Mesh_Differ(&c.Position.x, &c.PrevPosition.x, 3))
        c.PrevPosition = c.Position;
    else if (Mesh_Differ(&c.Scale.x, &c.PrevScale.x, 3))
        c.PrevScale = c.Scale;
    else if (Mesh_Differ(&c.Rotation.x, &c.PrevRotation.x, 4))
        c.PrevRotation = c.Rotation;
    else
        return false;
    return true;
}

void CMeshEntity::Update(float dt)
{
    if (!g_Level->EditMode)
        return;
    if (Mesh_TakeChange(client))
    {
        client.UpdateBounds(false, false);
        g_Level->Spatial->RemoveClient(&client);
        // The new box is stored between removal and adding, so the index files the client under
        // it.
        client.Box = client.GetAABB();
        g_Level->Spatial->AddClient(&client);
    }
    position = client.Position;
}

IRenderable* CMeshEntity::RenderClient()
{
    return &client;
}

bool CMeshEntity::FollowClient(const IRenderable* moved)
{
    if (moved != &client)
        return false;
    position = client.Position;
    return true;
}

void CMeshEntity::Serialize(FArchive& archive)
{
    CEntity::Serialize(archive);
    // The order of this table is the order of the values in the archive.
    float* fields[] = {&client.Position.x, &client.Position.y, &client.Position.z, &client.Scale.x,
                       &client.Scale.y,    &client.Scale.z,    &client.Rotation.x, &client.Rotation.y,
                       &client.Rotation.z, &client.Rotation.w};
    for (float* f : fields)
        FArchive::SerializeBE32(archive, *f);
}

void CMeshEntity::WriteProperties(GPropertyMap& props)
{
    CEntity::WriteProperties(props);
    props[GString("MeshName")] = client.Mesh->Name;
    const Vec3& p = client.Position;
    const Vec3& s = client.Scale;
    const Quat& r = client.Rotation;
    // Room for three numbers and two semicolons, as in "1.000000;2.000000;3.000000", the form the
    // constructor parses.
    props[GString("Position")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", p.x, p.y, p.z);
    props[GString("Scale")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", s.x, s.y, s.z);
    props[GString("Rotation")].Format(4 * GSTRING_FLOAT_TEXT + 3, "%f;%f;%f;%f", r.x, r.y, r.z, r.w);
}
