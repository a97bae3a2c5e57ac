// The shipped terrains: each loads, draws visible leaves from its start position as bright snow,
// has a rideable run, and carries a physics body that holds a sphere at the height GetHeight gives.
// SKELVARN_TERRAIN_SHOT=path saves the first level's view from its start as a PNG.
#include "render/Camera.h"
#include "render/GameShader.h"
#include "tests/gl/GLWindow.h"
#include "render/Texture.h"
#include "world/GameTerrain.h"
#include "world/Physics.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct STerrainRow
{
    const char* name;  // test name
    const char* file;  // description file
    Vec3 size;         // sx, sy, sz of the level's terrain record
    Vec3 start;        // the rider's start (or the menu camera)
    Vec3 target;       // where the view looks
    bool run;          // a downhill run toward -Y
};

const STerrainRow kShipped[] = {
    {"Menu", "Data/Terrains/Menu.trn", {2000, 2000, 1400}, {0, 1500, 700}, {0, -400, 300}, false},
    {"Level1", "Data/Terrains/Level1.trn", {2000, 2000, 1000}, {0, 1700, 0}, {0, 1300, 0}, true},
    {"Level2", "Data/Terrains/Level2.trn", {2000, 2000, 1100}, {0, 1700, 0}, {0, 1300, 0}, true},
    {"Level3", "Data/Terrains/Level3.trn", {2000, 2000, 1200}, {0, 1700, 0}, {0, 1300, 0}, true},
    {"Level4", "Data/Terrains/Level4.trn", {2000, 2000, 1300}, {0, 1700, 0}, {0, 1300, 0}, true},
    {"Level5", "Data/Terrains/Level5.trn", {2000, 2000, 1400}, {0, 1700, 0}, {0, 1300, 0}, true},
};

std::string RowName(const ::testing::TestParamInfo<STerrainRow>& info)
{
    return info.param.name;
}

void PrintTo(const STerrainRow& row, std::ostream* os)
{
    *os << row.name;
}

float Degrees(float rise, float run)
{
    return atanf(rise / run) * 180.0f / 3.14159265f;
}

class ShippedTerrain : public GLShaderTest, public ::testing::WithParamInterface<STerrainRow>
{
protected:
    SFolderGuard folder{std::string(SKELVARN_DATA_DIR) + "/.."};
    CTerrain terrain;

    void SetUp() override
    {
        GLShaderTest::SetUp();
        Phy_Init();
        terrain.extents = GetParam().size;
        terrain.Load(GetParam().file);
    }
    void TearDown() override
    {
        terrain.Unload();
        Phy_Shutdown();
        GLShaderTest::TearDown();
    }

    // The eye: the row's start, 14 units above the ground for a run.
    Vec3 Eye()
    {
        Vec3 eye = GetParam().start;
        if (GetParam().run)
            eye.z = terrain.GetHeight(eye.x, eye.y) + 14.0f;
        return eye;
    }

    // Draws the lit terrain with the camera and matrices already set, no shadow caster, under
    // a sun in direction toSun; returns the window's pixels.
    std::vector<u8> DrawLit(Vec3 toSun, Vec3 ambient, float fogDistance, Vec3 clear)
    {
        g_ShadowMatrix = Mat4_Multiply(Mat4_Translation({10, 10, 0}), Mat4_Scale({0, 0, 0}));  // no shadow caster
        g_LightDir = {-toSun.x, -toSun.y, -toSun.z, 0.1f};
        g_LightColor = {1.0f, 0.96f, 0.9f};
        g_AmbientColor = ambient;
        g_FogColor = {0.72f, 0.8f, 0.9f};
        g_FogData = {fogDistance, 1.6f};
        GCurLight = LIGHT_AMBDIR;
        glClearColor(clear.x, clear.y, clear.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        terrain.Draw();
        glUseProgram(0);
        std::vector<u8> pixels(1024 * 576 * 4);
        glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Draws the lit terrain from the eye under a low sun; returns the window's pixels.
    std::vector<u8> DrawFromStart()
    {
        Vec3 eye = Eye(), target = GetParam().target;
        if (GetParam().run)
            target.z = terrain.GetHeight(target.x, target.y);
        g_Camera = {eye, target, {0, 0, 1}, 60.0f, 1024.0f / 576.0f, 1.0f, 5000.0f};
        Cam_LookAtMatrix(g_ViewMatrix);
        g_ProjectionMatrix = Mat4_Perspective(60.0f * 3.14159265f / 180.0f, 1024.0f / 576.0f, 1.0f, 5000.0f);
        float a = 2.3f, p = 1.0f;
        Vec3 toSun = {cosf(a) * sinf(p), sinf(a) * sinf(p), cosf(p)};
        return DrawLit(toSun, {0.1f, 0.15f, 0.2f}, 4500.0f, {0.3f, 0.45f, 0.75f});
    }
};

TEST_P(ShippedTerrain, LoadsAndDrawsAsSnowFromItsStart)
{
    ASSERT_EQ(terrain.Width, 513u);
    ASSERT_EQ(terrain.Height, 513u);
    EXPECT_NE(terrain.body, nullptr);
    EXPECT_NE(terrain.NormalMap, 0u);
    for (u32 detail : {terrain.DetailMap, terrain.DetailMapN, terrain.DetailMap2, terrain.DetailMap2N})
        EXPECT_NE(detail, 0u);

    std::vector<u8> pixels = DrawFromStart();
    u32 visible = 0;
    for (u32 i = 0; i < terrain.leaves.Size(); i++)
        visible += terrain.leaves[i].flags & 1;
    EXPECT_GT(visible, 0u);
    EXPECT_LT(visible, terrain.leaves.Size());  // the leaves behind the eye are culled

    // The lower third of the window is ground: bright, whiter than the clear colour, blue at least as red.
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 1024; x++, n++)
        {
            const u8* px = &pixels[(y * 1024 + x) * 4];
            r += px[0];
            g += px[1];
            b += px[2];
        }
    r /= n * 255.0;
    g /= n * 255.0;
    b /= n * 255.0;
    EXPECT_GT((r + g + b) / 3, 0.6) << r << " " << g << " " << b;
    EXPECT_GT(r, 0.5);
    EXPECT_GE(b + 0.01, r);

    if (const char* shot = getenv("SKELVARN_TERRAIN_SHOT"))
        if (std::string(GetParam().name) == "Level1" || getenv("SKELVARN_TERRAIN_SHOT_ALL"))
        {
            ILuint image;
            ilGenImages(1, &image);
            ilBindImage(image);
            ilTexImage(1024, 576, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, pixels.data());  // rows bottom up, as DevIL keeps them
            ilEnable(IL_FILE_OVERWRITE);
            std::string path = getenv("SKELVARN_TERRAIN_SHOT_ALL") ? std::string(shot) + GetParam().name + ".png" : shot;
            EXPECT_TRUE(ilSave(IL_PNG, path.c_str())) << path;
            ilDeleteImages(1, &image);
        }
}

TEST_P(ShippedTerrain, UnloadGivesBackItsDetailTexturesAndNormalMap)
{
    u32 details[4] = {terrain.DetailMap, terrain.DetailMapN, terrain.DetailMap2, terrain.DetailMap2N};
    u32 normalMap = terrain.NormalMap;
    for (u32 id : details)
        ASSERT_NE(g_TexById.Find(id), nullptr);
    terrain.Unload();
    for (u32 id : details)
    {
        EXPECT_EQ(g_TexById.Find(id), nullptr) << "texture " << id << " is still held";
        EXPECT_FALSE(glIsTexture(id));
    }
    EXPECT_FALSE(glIsTexture(normalMap));
    EXPECT_EQ(terrain.DetailMap + terrain.DetailMapN + terrain.DetailMap2 + terrain.DetailMap2N + terrain.NormalMap, 0u);
}

TEST_P(ShippedTerrain, TheBrushFootprintDrawsRedLinesWhateverProgramWasCurrent)
{
    if (!GetParam().run)
        return;
    DrawFromStart();
    Vec3 target = GetParam().target;
    target.z = terrain.GetHeight(target.x, target.y);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    terrain.BindDrawState(false, false);  // the last draw left the terrain's program current
    terrain.DrawBrushFootprint(target, 150, 1, 0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    Tex_DisableUnits();
    glActiveTexture(GL_TEXTURE0);
    std::vector<u8> pixels(1024 * 576 * 4);
    glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    u32 red = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        red += pixels[i] > 150 && pixels[i + 1] < 20 && pixels[i + 2] < 20;
    EXPECT_GT(red, 500u) << "the footprint's weight-coloured lines";
}

// Seen from straight above under a sun low in the +X sky, the ground is lit by its own
// slopes: across the run and its banks the drawn brightness follows the Lambert term of the
// normal that the heights give (central differences of GetHeight). Normals read at the
// wrong place of the normal map (a texture coordinate off) lose that.
TEST_P(ShippedTerrain, TheGroundIsLitByItsOwnSlopes)
{
    if (!GetParam().run)
        return;
    // The culling frustum is the perspective one of g_Camera: wide enough for the whole terrain.
    g_Camera = {{0, 0, 3000}, {0, 0, 0}, {0, 1, 0}, 120.0f, 1024.0f / 576.0f, 1.0f, 20000.0f};
    Cam_LookAtMatrix(g_ViewMatrix);
    g_ProjectionMatrix = Mat4_Ortho(-2000.0f * 1024 / 576, 2000.0f * 1024 / 576, 2000.0f, -2000.0f, -10000.0f, 10000.0f);
    const Vec3 toSun = {0.866f, 0.0f, 0.5f};
    std::vector<u8> pixels = DrawLit(toSun, {0, 0, 0}, 1.0e6f, {0, 0, 0});

    Mat4 toClip = Mat4_Multiply(g_ProjectionMatrix, g_ViewMatrix);
    double sb = 0, sl = 0, sbb = 0, sll = 0, sbl = 0;
    int n = 0;
    for (float y = -1800; y <= 1800; y += 40)
        for (float x = -1800; x <= 1800; x += 40)
        {
            const float d = 8.0f;
            Vec3 normal = Vec3_Normalized({terrain.GetHeight(x - d, y) - terrain.GetHeight(x + d, y),
                                           terrain.GetHeight(x, y - d) - terrain.GetHeight(x, y + d), 2 * d});
            if (normal.z < 0.75f)
                continue;  // rock shows on the steep parts: snow alone
            Vec4 clip = Mat4_TransformVec4(toClip, {x, y, terrain.GetHeight(x, y), 1.0f});
            int px = (int)((clip.x / clip.w * 0.5f + 0.5f) * 1024), py = (int)((clip.y / clip.w * 0.5f + 0.5f) * 576);
            ASSERT_TRUE(px >= 0 && px < 1024 && py >= 0 && py < 576) << x << "," << y;
            const u8* c = &pixels[((size_t)py * 1024 + px) * 4];
            double b = (c[0] + c[1] + c[2]) / 3.0, l = std::max(0.0f, Vec3_Dot(normal, toSun));
            sb += b;
            sl += l;
            sbb += b * b;
            sll += l * l;
            sbl += b * l;
            n++;
        }
    double cov = sbl / n - sb / n * sl / n;
    double r = cov / sqrt((sbb / n - sb / n * sb / n) * (sll / n - sl / n * sl / n));
    EXPECT_GT(r, 0.6) << "brightness against the slopes' Lambert term, " << n << " samples";
}

TEST_P(ShippedTerrain, RunIsRideableWithBanksAndAFlatRunOut)
{
    if (!GetParam().run)
        return;
    const float ey = terrain.extents.y;
    float start = terrain.GetHeight(0, 0.85f * ey), finish = terrain.GetHeight(0, -0.8f * ey);
    float mean = Degrees(start - finish, 1.65f * ey);
    EXPECT_GE(mean, 7.0f);
    EXPECT_LE(mean, 16.0f);
    // Every 100 units of the run's middle falls; none is a cliff.
    for (float y = 0.75f * ey; y > -0.75f * ey; y -= 100)
    {
        float pitch = Degrees(terrain.GetHeight(0, y) - terrain.GetHeight(0, y - 100), 100);
        EXPECT_GT(pitch, 2.0f) << y;
        EXPECT_LT(pitch, 30.0f) << y;
        for (float side : {-0.95f, 0.95f})
            EXPECT_GT(terrain.GetHeight(side * terrain.extents.x, y), terrain.GetHeight(0, y) + 100) << y;
    }
    // Past the finish the ground is nearly flat; behind the start it rises.
    EXPECT_LT(fabsf(Degrees(terrain.GetHeight(0, -0.87f * ey) - terrain.GetHeight(0, -0.97f * ey), 0.1f * ey)), 2.0f);
    EXPECT_GT(terrain.GetHeight(0, 0.97f * ey), start + 30);
}

TEST_P(ShippedTerrain, SphereComesToRestAtTheHeightGetHeightGives)
{
    const float radius = 5.0f;
    Vec3 drop = {0, -0.9f * terrain.extents.y, 0};
    drop.z = terrain.GetHeight(drop.x, drop.y) + 40.0f;
    btRigidBody* sphere = Phy_CreateCapsuleBody(radius, 0, drop.x, drop.y, drop.z, 1);
    sphere->setGravity(btVector3(0, 0, -10));
    for (int step = 0; step < 240; step++)
        Phy_Step(1.0f / 60.0f);
    btVector3 at = sphere->getWorldTransform().getOrigin() / g_PhyScale;
    float ground = terrain.GetHeight(at.x(), at.y());
    float spacing = 2.0f * terrain.extents.x / terrain.Width;
    EXPECT_NEAR(at.z() - radius, ground, spacing) << at.x() << " " << at.y();
    EXPECT_LT(fabsf(sphere->getLinearVelocity().z()), 0.05f);
    Phy_DestroyBody(sphere);
}

INSTANTIATE_TEST_SUITE_P(Terrain, ShippedTerrain, ::testing::ValuesIn(kShipped), RowName);

}  // namespace
