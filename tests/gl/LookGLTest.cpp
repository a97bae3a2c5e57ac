// The look of a frame of the first level, by pixel statistics: the shadow map's texel grid stays
// put in the world, a still scene does not shimmer when the eye trembles, snow is white in the
// sun and blue-grey in shade with its relief showing, shadow edges ramp without steps, trees
// fade out before the draw distance cuts them off, and a tree between the eye and the camera's
// focus leaves the focus in view. SKELVARN_LOOK_SHOTS=folder keeps the frames as PNGs.
#include "game/Rider.h"
#include "meshgen/MeshGen.h"
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "tests/gl/LevelScene.h"
#include "world/GameTerrain.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const char* const kTreeMesh = "[looktree]";

class LookGL : public LevelSceneTest
{
protected:
    GMesh* tree = nullptr;
    std::deque<SMeshClient> trees;

    void SetUp() override
    {
        LevelSceneTest::SetUp();
        // Level 1's scene record.
        SLevelSettings& s = level->Settings;
        s.TerrainFile = "Data/Terrains/Level1.trn";
        s.TerrainSize = {2000, 2000, 1000};
        s.LightDir_Angle = 2.3f;
        s.LightDir_Pitch = 1.0f;
        s.LightColor = {1.0f, 0.97f, 0.9f};
        s.SkyTexture = "Data/Textures/Sky/WinterClear.png";
        s.FogColor = {0.8f, 0.86f, 0.93f};
        s.FogDist = 2400;
        s.FogExp = 1.6f;
        s.SkyFog = 0.5f;
        s.SkyFogExp = 9;
        level->BuildLevel();
        srand(7);
        STreeMeshGen generator;
        generator.Generate("Data/Generators/PineTree0.mgn");
        Mesh_AddCopy(GString(kTreeMesh), generator.Mesh);
        tree = Mesh_Load(GString(kTreeMesh));
        g_FocusPoint = {0, 0, 0, 0};
    }
    void TearDown() override
    {
        for (SMeshClient& c : trees)
            Take(&c);
        trees.clear();
        g_FocusPoint = {0, 0, 0, 0};
        if (tree)
        {
            Mesh_Release(tree);
            Mesh_Release(tree);
        }
        LevelSceneTest::TearDown();
    }

    float Ground(float x, float y) { return level->Terrain->GetHeight(x, y); }
    // A tall rock beside the eye, out of view, whose shadow falls across the run ahead.
    SMeshClient* AddCaster() { return AddRock({-45, 1712, Ground(-45, 1712)}, {1.5f, 1.5f, 3}); }

    // A tree standing on the ground at (x, y).
    SMeshClient* AddTree(float x, float y)
    {
        trees.emplace_back();
        SMeshClient* c = &trees.back();
        c->Mesh = tree;
        c->SetPosition({x, y, Ground(x, y) - 2.0f});
        c->SetScale({1, 1, 1});
        c->SetRotation({0, 0, 0, 1});
        c->UpdateBounds(false, true);
        level->AddRenderable(c);
        return c;
    }
    void Take(SMeshClient* c)
    {
        level->Spatial->RemoveClient(c);
        for (GListNode<IRenderable*>* node = level->Renderables.first; node; node = node->next)
            if (node->obj == c)
            {
                level->Renderables.Remove(node);
                break;
            }
    }
    void Move(SMeshClient* c, const Vec3& p)
    {
        level->Spatial->RemoveClient(c);
        c->SetPosition(p);
        c->UpdateBounds(false, true);
        level->Spatial->AddClient(c);
    }
    // The eye 14 units above the start of the run, looking down the slope.
    void LookDownTheRun(const Vec3& shift = {0, 0, 0})
    {
        Vec3 eye = {0, 1700, Ground(0, 1700) + 14};
        Vec3 target = {0, 1640, Ground(0, 1640) + 2};
        LevelScene_LookAt(eye + shift, target + shift);
    }
    std::vector<u8> Frame(const char* name)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        level->Render(1.0f);
        glUseProgram(0);
        std::vector<u8> rgb = LevelScene_ReadWindow();
        if (const char* folder = getenv("SKELVARN_LOOK_SHOTS"))
            LevelScene_SavePng(rgb, (std::string(folder) + "/" + name + ".png").c_str());
        return rgb;
    }
};

int Differing(const std::vector<u8>& a, const std::vector<u8>& b, int tolerance)
{
    int n = 0;
    for (size_t i = 0; i + 2 < a.size(); i += 3)
        n += abs(a[i] - b[i]) > tolerance || abs(a[i + 1] - b[i + 1]) > tolerance || abs(a[i + 2] - b[i + 2]) > tolerance;
    return n;
}

float Brightness(const std::vector<u8>& rgb, size_t pixel)
{
    return (rgb[pixel * 3] + rgb[pixel * 3 + 1] + rgb[pixel * 3 + 2]) / 3.0f;
}

// The shadow texel coordinates of a world point under the live camera's shadow box.
Vec2 ShadowTexel(CLevel* level, const Vec3& p)
{
    Vec4 c = Mat4_TransformVec4(CLevel::ShadowMatrix(level), {p.x, p.y, p.z, 1});
    return {(c.x / c.w * 0.5f + 0.5f) * 2048.0f, (c.y / c.w * 0.5f + 0.5f) * 2048.0f};
}

float Fraction(float x)
{
    return x - floorf(x);
}

// Rows of the window (top row 0) between two elevations above the horizon, for an eye
// looking level with the window's 60-degree field.
int RowAt(float degrees)
{
    return (int)(C_WINDOW_HEIGHT / 2 - tanf(degrees * 3.1415927f / 180) / tanf(30 * 3.1415927f / 180) * C_WINDOW_HEIGHT / 2);
}

TEST_F(LookGL, TheSkysMountainsStandOutAboveTheHorizon)
{
    // High above the terrain, looking level: the sky fills the upper half of the window.
    for (float heading : {0.0f, 1.6f, 3.3f, 4.7f})
    {
        Vec3 eye = {0, 0, 3000};
        LevelScene_LookAt(eye, eye + Vec3{cosf(heading), sinf(heading), 0});
        std::vector<u8> rgb = Frame(("sky-" + std::to_string((int)heading)).c_str());
        // Luminance spread in the band from 3 to 10 degrees, where the faces of the ranges
        // stand: shaded faces spread it, a band washed into the haze is flat (the earlier sky
        // measured 8 to 10 here).
        auto spread = [&](int top, int bottom) {
            double sum = 0, sq = 0;
            int n = 0;
            for (int y = top; y < bottom; y++)
                for (int x = 0; x < C_WINDOW_WIDTH; x++)
                {
                    float l = Brightness(rgb, (size_t)(C_WINDOW_HEIGHT - 1 - y) * C_WINDOW_WIDTH + x);
                    sum += l, sq += (double)l * l, n++;
                }
            double mean = sum / n;
            return sqrt(sq / n - mean * mean);
        };
        double band = spread(RowAt(10), RowAt(3));
        EXPECT_GT(band, 11.5) << "heading " << heading << ": the mountain band is washed out";
    }
}

TEST_F(LookGL, TheShadowTexelGridStaysPutInTheWorldWhileTheEyeMoves)
{
    const Vec3 point = {13.7f, 1650.2f, Ground(13.7f, 1650.2f)};
    LookDownTheRun();
    Vec2 at = ShadowTexel(level, point);
    const Vec3 shifts[] = {{0.1f, 0, 0}, {0, 0.23f, 0.05f}, {0.37f, -0.61f, 0.2f}, {3.3f, 1.9f, 0}};
    for (const Vec3& shift : shifts)
    {
        LookDownTheRun(shift);
        Vec2 moved = ShadowTexel(level, point);
        // A texel of 1000 / 2048 units: an eye move of a tenth of a unit slides the map 0.2 texels.
        float dx = fabsf(Fraction(moved.x) - Fraction(at.x)), dy = fabsf(Fraction(moved.y) - Fraction(at.y));
        EXPECT_LT(fminf(dx, 1 - dx), 0.01f) << shift.x << " " << shift.y << " " << shift.z;
        EXPECT_LT(fminf(dy, 1 - dy), 0.01f) << shift.x << " " << shift.y << " " << shift.z;
    }
}

TEST_F(LookGL, AStillSceneDoesNotShimmerWhenTheEyeTrembles)
{
    AddCaster();
    // Trees behind the eye: only their shadows fall into view.
    for (int i = 0; i < 6; i++)
        AddTree(-50.0f + 24.0f * i, 1716.0f + 9.0f * (i % 3));
    LookDownTheRun();
    std::vector<u8> a = Frame("still-a");
    // The tremble of a resting body between two frames: it moves the picture by a tenth of a
    // pixel at most, and an unsnapped shadow map by a hundredth of a texel, which flips edge texels.
    LookDownTheRun({0.006f, -0.004f, 0.002f});
    std::vector<u8> b = Frame("still-b");
    int n = Differing(a, b, 16);
    EXPECT_LT(n, 500);
}

// The view down the run with and without a rock big enough to throw a broad shadow before the eye.
struct SShadowPair
{
    std::vector<u8> lit, shaded;
};

class LookShadowGL : public LookGL
{
protected:
    SShadowPair Pair()
    {
        LookDownTheRun();
        SShadowPair pair;
        pair.lit = Frame("snow-lit");
        AddCaster();
        pair.shaded = Frame("snow-shadow");
        return pair;
    }
};

TEST_F(LookShadowGL, SnowIsWhiteInTheSunAndBlueGreyInShadeWithItsReliefShowing)
{
    SShadowPair pair = Pair();
    double lit[3] = {0, 0, 0}, shade[3] = {0, 0, 0}, litSq = 0;
    int nLit = 0, nShade = 0;
    // The lower half of the window is snow; shadow is where the rock's frame got much darker.
    for (size_t p = 0; p < (size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT / 2; p++)
    {
        float before = Brightness(pair.lit, p), after = Brightness(pair.shaded, p);
        if (after < before - 40 && after > 90)
        {
            for (int c = 0; c < 3; c++)
                shade[c] += pair.shaded[p * 3 + c];
            nShade++;
        }
        else if (fabsf(after - before) < 2)
        {
            for (int c = 0; c < 3; c++)
                lit[c] += pair.lit[p * 3 + c];
            litSq += (double)before * before;
            nLit++;
        }
    }
    ASSERT_GT(nShade, 2000) << "the rock threw no shadow in view";
    ASSERT_GT(nLit, 20000);
    const double litWant[3] = {235, 243, 254}, shadeWant[3] = {165, 180, 205};
    for (int c = 0; c < 3; c++)
    {
        EXPECT_NEAR(lit[c] / nLit, litWant[c], 16) << "lit snow, channel " << c;
        EXPECT_NEAR(shade[c] / nShade, shadeWant[c], 20) << "shaded snow, channel " << c;
    }
    double mean = (lit[0] + lit[1] + lit[2]) / 3 / nLit;
    EXPECT_GT(sqrt(litSq / nLit - mean * mean), 2.0) << "the lit snow is flat: no relief shows";
}

TEST_F(LookShadowGL, ShadowEdgesRampWithoutSteps)
{
    SShadowPair pair = Pair();
    // Darkening of each pixel as a share of the full shadow's; along every row, the largest
    // jump between neighbours where the row crosses an edge of the shadow.
    const int w = C_WINDOW_WIDTH;
    std::vector<float> dark((size_t)w * C_WINDOW_HEIGHT, 0);
    float full = 0;
    for (size_t p = 0; p < dark.size(); p++)
    {
        dark[p] = Brightness(pair.lit, p) - Brightness(pair.shaded, p);
        full = std::max(full, dark[p]);
    }
    ASSERT_GT(full, 40);
    int crossings = 0, steps = 0;
    for (int y = 0; y < C_WINDOW_HEIGHT / 2; y++)
        for (int x = 1; x + 1 < w; x++)
        {
            float a = dark[(size_t)y * w + x - 1] / full, b = dark[(size_t)y * w + x + 1] / full;
            if ((a < 0.3f) == (b < 0.3f))
                continue;  // no edge here
            crossings++;
            steps += fabsf(dark[(size_t)y * w + x] / full - a) > 0.2f || fabsf(b - dark[(size_t)y * w + x] / full) > 0.2f;
        }
    ASSERT_GT(crossings, 200);
    EXPECT_LT((double)steps / crossings, 0.1) << steps << " of " << crossings << " edge crossings step at once";
}

TEST_F(LookGL, ATreeFadesOutBeforeTheDrawDistanceCutsItOff)
{
    LookDownTheRun();
    Vec3 eye = g_Camera.Position;
    Vec3 along = Vec3_Normalized(Vec3{0, -1, 0});
    auto at = [&](float d) {
        Vec3 p = eye + along * d;
        return Vec3{p.x, p.y, Ground(p.x, p.y) - 2.0f};
    };
    std::vector<u8> empty = Frame("cut-empty");
    SMeshClient* t = AddTree(0, 0);
    Move(t, at(300));
    int seen = Differing(Frame("cut-300"), empty, 24);
    ASSERT_GT(seen, 300) << "the tree is not in view";
    // One second apart at a ride's speed: the tree's nearest point at 470 and at 520 units.
    Move(t, at(470));
    std::vector<u8> before = Frame("cut-470");
    Move(t, at(520));
    std::vector<u8> after = Frame("cut-520");
    EXPECT_LT(Differing(before, after, 24), seen / 20) << "the tree pops out at the cut";
}

TEST_F(LookGL, ATreeBetweenTheEyeAndTheFocusLeavesTheFocusInView)
{
    LookDownTheRun();
    Vec3 eye = g_Camera.Position;
    Vec3 focus = {0, 1670, Ground(0, 1670) + 5};
    LevelScene_LookAt(eye, focus);
    std::vector<u8> nothing = Frame("focus-none");
    SMeshClient* rock = AddRock(focus, {0.9f, 0.9f, 1.2f});
    g_FocusPoint = Rider_FocusPoint(rock->GetAABB());
    int alone = Differing(Frame("focus-alone"), nothing, 24);
    ASSERT_GT(alone, 1000);
    // A trunk on the line of sight, near the eye.
    Vec3 mid = eye + (focus - eye) * 0.2f;
    AddTree(mid.x, mid.y);
    std::vector<u8> withTree = Frame("focus-tree");
    Take(rock);
    std::vector<u8> treeOnly = Frame("focus-tree-only");
    level->AddRenderable(rock);
    EXPECT_GT(Differing(withTree, treeOnly, 24), alone * 6 / 10) << "the tree hides the focus";
}

}  // namespace

