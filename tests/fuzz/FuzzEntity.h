/*
 * The property readers of the entity types, without a level: the base's
 * "_POS", the vectors and the quaternion that the classes read, and
 * "ZAngle", then the base's written properties read back.
 */
#pragma once
#include "tests/fuzz/FuzzHarness.h"
#include "core/TextReader.h"
#include "world/Entity.h"

#include <cmath>
#include <cstdlib>

// The base class alone: what every entity type's constructor runs first.
class CFuzzEntity : public CEntity
{
public:
    explicit CFuzzEntity(GPropertyMap& props) : CEntity(props) {}
    void Update(float dt) override {}
};

inline bool Fuzz_Near(float a, float b)
{
    return !std::isfinite(a) || fabsf(a - b) <= 1e-6f + 1e-6f * fabsf(a);
}

inline void Fuzz_EntityProperties(GPropertyMap& props)
{
    CFuzzEntity entity(props);
    GMapIterator<GString, GString> it(props);
    for (it.Begin(); it.current; it.Next())
    {
        const GString& value = it.current->value;
        Entity_ParseVec3(value);
        s32 pos = 0;
        F_ReadVec4(value, pos);
        atof(value.data);
    }
    GPropertyMap written;
    entity.WriteProperties(written);
    CFuzzEntity back(written);
    G_ASSERT(Fuzz_Near(entity.position.x, back.position.x) && Fuzz_Near(entity.position.y, back.position.y) &&
             Fuzz_Near(entity.position.z, back.position.z));
}
