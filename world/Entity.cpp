/*
 * The entity base class and the entity type registry.
 */
#include "world/Entity.h"
#include "core/TextReader.h"

#include <cstring>

SEntityType* g_EntityTypes = nullptr;
u32 g_EntityTypeCount = 0;

Vec3 Entity_ParseVec3(const GString& value)
{
    s32 pos = 0;
    return F_ReadVec3(value, pos);
}

CEntity::CEntity(GPropertyMap& props) : type(nullptr), position{0, 0, 0}, spawned(0)
{
    // A derived constructor runs after this one and may already use the position, as the FPS
    // camera does to place its body.
    GMapIterator<GString, GString> it(props);
    for (it.Begin(); it.current; it.Next())
        if (it.current->key == GString("_POS"))
            position = Entity_ParseVec3(it.current->value);
}

CEntity::~CEntity()
{
}

void CEntity::Serialize(FArchive& archive)
{
    // The order x, y, z is the stored layout; another order would misread archives written before.
    FArchive::SerializeBE32(archive, position.x);
    FArchive::SerializeBE32(archive, position.y);
    FArchive::SerializeBE32(archive, position.z);
}

void CEntity::WriteProperties(GPropertyMap& props)
{
    props[GString("x")].Format(GSTRING_FLOAT_TEXT, "%f", position.x);
    props[GString("y")].Format(GSTRING_FLOAT_TEXT, "%f", position.y);
    props[GString("z")].Format(GSTRING_FLOAT_TEXT, "%f", position.z);
    // Room for three numbers and the two semicolons between them.
    props[GString("_POS")].Format(3 * GSTRING_FLOAT_TEXT + 2, "%f;%f;%f", position.x, position.y, position.z);
}

bool CEntity::FollowClient(const IRenderable* client)
{
    return false;
}

IRenderable* CEntity::RenderClient()
{
    return nullptr;
}

SEntityType* Entity_RegisterType(SEntityType* type, const char* name, CEntity* (*create)(GPropertyMap&))
{
    G_ASSERT(type && name && create);
    G_ASSERT(strlen(name) < sizeof(type->name));
    // Linking a descriptor that is already in the list would close the list into a ring, and the
    // lookup of an unknown name would never end.
    for (SEntityType* t = g_EntityTypes; t; t = t->next)
        G_ASSERT(t != type);
    // Zeroing all 32 bytes and copying at most 31 leaves a terminator after the longest name.
    memset(type->name, 0, sizeof(type->name));
    strncpy(type->name, name, sizeof(type->name) - 1);
    type->create = create;
    type->next = g_EntityTypes;
    g_EntityTypes = type;
    g_EntityTypeCount++;
    return type;
}

CEntity* CreateEntity(const char* typeName, GPropertyMap& props)
{
    G_ASSERT(typeName);
    // The walk goes from the newest registration to the oldest, so of two types with equal names
    // the later one is made.
    for (SEntityType* t = g_EntityTypes; t; t = t->next)
        if (strcmp(t->name, typeName) == 0)
            return t->create(props);
    return nullptr;
}
