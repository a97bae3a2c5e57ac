/*
 * The entity framework: CEntity, the base of everything a level places and
 * updates, and the registry of entity types by which entities are made.
 *
 * Entities are never constructed directly: CreateEntity finds the registered
 * SEntityType of a type name and its creation function builds the entity from
 * a property map (string keys to string values). Every type is registered once,
 * by Entity_RegisterTypes at start-up, before any entity is made; descriptors
 * are static records that are never unregistered. Whoever holds an entity
 * deletes it through the virtual destructor.
 */
#pragma once
#include "core/GArchive.h"
#include "core/GMap.h"
#include "core/GString.h"
#include "core/Vector.h"

typedef GMap<GString, GString> GPropertyMap;  // property key -> value, walked in key order

struct SEntityType;
struct IRenderable;

class CEntity
{
public:
    SEntityType* type;  // the descriptor it was created from
    Vec3 position;      // world position, render units
    s32 spawned;        // 1: the game spawned it at the load; a saved level leaves it out

    // Reads the base's key "_POS" (x;y;z); without it the position is (0, 0, 0).
    explicit CEntity(GPropertyMap& props);
    virtual ~CEntity();
    // One fixed step of dt seconds.
    virtual void Update(float dt) = 0;
    // Moves the state through the archive, big-endian; the base moves the position (12 bytes).
    virtual void Serialize(FArchive& archive);
    // Stores the state as properties; the base stores "x", "y", "z" as "%f" and
    // "_POS", the key its constructor reads, as "%f;%f;%f".
    virtual void WriteProperties(GPropertyMap& props);
    // The editor has just moved client: when it is this entity's render client,
    // the entity takes its place from it (position, physics body), so that what
    // is saved and what collides is what is drawn. True when it was its client;
    // the base has none.
    virtual bool FollowClient(const IRenderable* client);
    // The render client it draws with, or null (the base has none).
    virtual IRenderable* RenderClient();
};

struct SEntityType
{
    char name[32];                            // type name, at most 31 characters, case-sensitive
    CEntity* (*create)(GPropertyMap& props);  // the class's creation function: builds and sets type
    SEntityType* next;                        // next descriptor of the registry, or null
};

extern SEntityType* g_EntityTypes;  // the most recently registered descriptor, or null
extern u32 g_EntityTypeCount;       // number of registered descriptors

// Fills the descriptor and puts it at the head of the registry; returns it.
// A class's RegisterType calls this with its static descriptor, once.
SEntityType* Entity_RegisterType(SEntityType* type, const char* name, CEntity* (*create)(GPropertyMap&));
// Registers every entity type of the program, in its fixed order; once, at
// start-up. The game module defines it: it is the one module that sees them all.
void Entity_RegisterTypes();

// A new T built from props and marked as made from type: the body of a class's
// creation function.
template <class T>
CEntity* Entity_Make(GPropertyMap& props, SEntityType& type)
{
    CEntity* e = new T(props);
    e->type = &type;
    return e;
}

// The entity that the first descriptor named typeName makes from props, or
// null when no descriptor has that name.
CEntity* CreateEntity(const char* typeName, GPropertyMap& props);

// Three floats separated by ';' from the start of value; a component that does
// not read gets the tokenizer's failure value.
Vec3 Entity_ParseVec3(const GString& value);
