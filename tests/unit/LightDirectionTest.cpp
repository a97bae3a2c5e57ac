// The light's direction through the gravity frame and the sun sprites' colour.
#include "world/GameLevel.h"
#include "tests/unit/MathExpect.h"

#include <gtest/gtest.h>

namespace {

// Runs level settings through Level_LightDirection and Level_GravityFrame and compares the results
// with values worked out by hand, then checks Level_SunColor the same way. In each row the four
// angles go into an otherwise default SLevelSettings, and the row's name is printed when a
// component misses. Angles are in radians: pitch tilts the light away from the gravity frame's z
// axis and angle turns it about that axis.
struct SLightRow
{
    const char* name;
    float angle, pitch;                // LightDir_Angle, LightDir_Pitch
    float gravityAngle, gravityPitch;  // Gravity_Angle, Gravity_Pitch
    Vec3 towardsSun;
};

TEST(LightDirection, AnglesTurnedByTheGravityFrame)
{
    const SLightRow rows[] = {
        {"defaults: straight up", 0, 0, 0, 3.1415927f, {0, 0, 1}},
        {"pitch a quarter turn along +x", 0, 1.5707964f, 0, 3.1415927f, {1, 0, 0}},
        {"azimuth a quarter turn: +y", 1.5707964f, 1.5707964f, 0, 3.1415927f, {0, 1, 0}},
        {"45 degrees towards -x", 3.1415927f, 0.7853982f, 0, 3.1415927f, {-0.70710678f, 0, 0.70710678f}},
        {"gravity flipped: the sun below", 0, 0, 0, 0, {0, 0, -1}},
    };
    for (const SLightRow& row : rows)
    {
        SLevelSettings s;
        s.LightDir_Angle = row.angle;
        s.LightDir_Pitch = row.pitch;
        s.Gravity_Angle = row.gravityAngle;
        s.Gravity_Pitch = row.gravityPitch;
        Vec3 r = Level_LightDirection(s);
        EXPECT_NEAR(r.x, row.towardsSun.x, 1e-5f) << row.name;
        EXPECT_NEAR(r.y, row.towardsSun.y, 1e-5f) << row.name;
        EXPECT_NEAR(r.z, row.towardsSun.z, 1e-5f) << row.name;
    }
}

TEST(LightDirection, DefaultGravityFrameIsTheIdentity)
{
    SLevelSettings s;
    Quat q = Level_GravityFrame(s);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // A quaternion and its negative are the same rotation, so w may come out as 1 or -1.
    EXPECT_NEAR(fabsf(q.w), 1.0f, 1e-6f);
}

TEST(LightDirection, SunColourIsTheSquareRootOfTheLight)
{
    const struct
    {
        Vec3 light;
        Vec4 sun;
    } rows[] = {
        {{0.25f, 1, 0}, {0.5f, 1, 0, 1}},
        {{1, 1, 1}, {1, 1, 1, 1}},
        {{0.81f, 0.04f, 4}, {0.9f, 0.2f, 2, 1}},
    };
    for (const auto& row : rows)
    {
        // The root is taken per channel: 0.81 gives 0.9 and 4 gives 2, so bright light is not
        // clamped to 1.
        Vec4 c = Level_SunColor(row.light);
        EXPECT_NEAR(c.x, row.sun.x, 1e-6f);
        EXPECT_NEAR(c.y, row.sun.y, 1e-6f);
        EXPECT_NEAR(c.z, row.sun.z, 1e-6f);
        EXPECT_EQ(c.w, 1.0f);
    }
}

}  // namespace
