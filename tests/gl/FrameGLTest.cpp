// One frame of a level with a sky and rocks on a rock slab: the post-processed
// window shows the scene (not flat, sky across the top), the shadow map holds
// the rocks' depth, the light values follow the settings, and the frame leaves
// the camera, the render-target stack and the start-up GL state as it found them.
// With SKELVARN_FRAME_SHOT set, the frame is also saved there as a PNG.
#include "render/Camera.h"
#include "render/GameRT.h"
#include "render/GameShader.h"
#include "tests/gl/LevelScene.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The GL state that start-up fixes and the frame must leave as it found it.
struct SFixedState
{
    GLboolean depthTest, blend, cull, vertexArray, depthMask;
    GLint depthFunc, blendSrc, blendDst, frontFace, framebuffer, viewport[4];
    GLfloat clearColour[4], clearDepth, depthRange[2];
    u32 stacked;

    static SFixedState Read()
    {
        SFixedState s = {};
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &s.clearDepth);
        glGetFloatv(GL_DEPTH_RANGE, s.depthRange);
        s.stacked = GLastFBOs.count;
        return s;
    }
};

class FrameGL : public LevelSceneTest
{
protected:
    void SetUp() override
    {
        LevelSceneTest::SetUp();
        level->Settings.FogColor = {0.80f, 0.86f, 0.93f};
        level->Settings.FogDist = 1400;
        level->Settings.SkyFog = 0.35f;
        level->Settings.SkyFogExp = 6;
        level->Settings.LightDir_Angle = 1.2f;
        level->Settings.LightDir_Pitch = 1.1f;
        level->Settings.LightColor = {1.0f, 0.96f, 0.88f};
        level->Settings.AmbientColor = {0.38f, 0.44f, 0.55f};
        Build("Data/Textures/Sky/WinterClear.png");
        AddRock({0, 140, -128}, {10, 10, 10});  // a low hill to catch the shadows
        AddRock({-30, 60, 0}, {1, 1, 1});
        AddRock({20, 90, 0}, {1.4f, 1.2f, 1.6f});
        AddRock({45, 40, 0}, {0.6f, 0.6f, 0.6f});
        LevelScene_LookAt({0, -60, 28}, {0, 80, 30});
    }

    void Frame()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        level->Render(1.0f);
        glUseProgram(0);
    }
};

TEST_F(FrameGL, PostProcessedWindowShowsSkyAndScene)
{
    Frame();
    std::vector<u8> rgb = LevelScene_ReadWindow();
    if (const char* shot = getenv("SKELVARN_FRAME_SHOT"))
        LevelScene_SavePng(rgb, shot);

    double sum = 0, sumSq = 0;
    for (u8 v : rgb)
    {
        sum += v;
        sumSq += (double)v * v;
    }
    double mean = sum / rgb.size();
    EXPECT_GT(sqrt(sumSq / rgb.size() - mean * mean), 20.0) << "the frame is flat";

    // The top tenth of the window is sky: bright, blue at least as strong as red (clouds are white).
    int skyPixels = 0, top = C_WINDOW_HEIGHT / 10;
    for (int y = C_WINDOW_HEIGHT - top; y < C_WINDOW_HEIGHT; y++)
        for (int x = 0; x < C_WINDOW_WIDTH; x++)
        {
            const u8* p = &rgb[((size_t)y * C_WINDOW_WIDTH + x) * 3];
            skyPixels += p[2] >= p[0] && p[2] > 150;
        }
    EXPECT_GT(skyPixels, top * C_WINDOW_WIDTH * 95 / 100);
}

// The glow's mip level of the scene colour is this frame's 8 x 8 mean of level 0, frame
// after frame: a level left out of the chain, or a chain made only once, shows here.
TEST_F(FrameGL, TheGlowLevelFollowsEachFramesScene)
{
    const int side = 1 << LEVEL_SCENE_GLOW_MIP;
    const int w = C_WINDOW_WIDTH / side, h = C_WINDOW_HEIGHT / side;
    for (int view = 0; view < 2; view++)
    {
        if (view == 1)
            LevelScene_LookAt({0, -60, 28}, {-80, 60, 60});  // half sky, half slope
        Frame();
        std::vector<u8> full((size_t)C_WINDOW_WIDTH * C_WINDOW_HEIGHT * 4), glow((size_t)w * h * 4);
        glBindTexture(GL_TEXTURE_2D, level->SceneTarget.ColorTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, full.data());
        glGetTexImage(GL_TEXTURE_2D, LEVEL_SCENE_GLOW_MIP, GL_RGBA, GL_UNSIGNED_BYTE, glow.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        int worst = 0;
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 7)
                for (int c = 0; c < 3; c++)
                {
                    int sum = 0;
                    for (int j = 0; j < side; j++)
                        for (int i = 0; i < side; i++)
                            sum += full[(((size_t)(y * side + j) * C_WINDOW_WIDTH) + x * side + i) * 4 + c];
                    int mean = (sum + side * side / 2) / (side * side);
                    worst = std::max(worst, std::abs(mean - glow[((size_t)y * w + x) * 4 + c]));
                }
        EXPECT_LE(worst, 4) << "view " << view;
    }
}

TEST_F(FrameGL, ShadowMapHoldsTheRocks)
{
    Frame();
    std::vector<float> depth((size_t)2048 * 2048);
    glBindTexture(GL_TEXTURE_2D, level->ShadowTarget.DepthTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    size_t covered = 0;
    for (float d : depth)
        covered += d < 1.0f;
    EXPECT_GT(covered, depth.size() / 200) << "no caster reached the shadow map";
    EXPECT_LT(covered, depth.size()) << "the whole map is covered";
    // The eye stands over the middle of the map; the slab lies ahead of it.
    float centre = depth[(size_t)1024 * 2048 + 1024];
    EXPECT_LE(centre, 1.0f);
}

TEST_F(FrameGL, TheShadowMapReachesCastersBetweenTheSunAndItsCamera)
{
    // The light's camera stands ClipDist from the eye towards the sun and sees from ClipDist
    // behind itself: a rock half as far again towards the sun still casts into the map.
    level->Settings.ClipDist = 200;
    Frame();
    std::vector<float> depth((size_t)2048 * 2048);
    auto centre = [&]() {
        glBindTexture(GL_TEXTURE_2D, level->ShadowTarget.DepthTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return depth[(size_t)1024 * 2048 + 1024];
    };
    float without = centre();
    AddRock(g_Camera.Position + level->LightDirection() * 300.0f, {2, 2, 2});
    Frame();
    float with = centre();
    EXPECT_LT(with, without - 0.05f) << "the rock towards the sun is missing from the shadow map";
}

TEST_F(FrameGL, ARockFarBeyondTheSkySphereStillShows)
{
    // The sky is drawn after the meshes at the far end of the depth range: a rock 300
    // units off, outside the sky's sphere, is not painted over.
    Frame();
    std::vector<u8> plain = LevelScene_ReadWindow();
    AddRock({0, 250, 45}, {4, 4, 4});
    Frame();
    std::vector<u8> rock = LevelScene_ReadWindow();
    size_t changed = 0;
    for (size_t i = 0; i < rock.size(); i += 3)
        changed += abs(rock[i] - plain[i]) + abs(rock[i + 1] - plain[i + 1]) + abs(rock[i + 2] - plain[i + 2]) > 60;
    EXPECT_GT(changed, 300u);
}

TEST_F(FrameGL, LeavesCameraTargetsAndFixedStateAsFound)
{
    Frame();  // the first frame makes the programs
    SFixedState before = SFixedState::Read();
    SCameraState camera = g_Camera;
    Frame();
    SFixedState after = SFixedState::Read();
    EXPECT_EQ(memcmp(&camera, &g_Camera, sizeof(camera)), 0);
    EXPECT_EQ(after.depthTest, before.depthTest);
    EXPECT_EQ(after.blend, before.blend);
    EXPECT_EQ(after.cull, before.cull);
    EXPECT_EQ(after.vertexArray, before.vertexArray);
    EXPECT_EQ(after.depthMask, before.depthMask);
    EXPECT_EQ(after.depthFunc, before.depthFunc);
    EXPECT_EQ(after.blendSrc, before.blendSrc);
    EXPECT_EQ(after.blendDst, before.blendDst);
    EXPECT_EQ(after.frontFace, before.frontFace);
    EXPECT_EQ(after.framebuffer, 0);
    EXPECT_EQ(memcmp(after.viewport, before.viewport, sizeof(before.viewport)), 0);
    EXPECT_EQ(memcmp(after.clearColour, before.clearColour, sizeof(before.clearColour)), 0);
    EXPECT_EQ(after.clearDepth, before.clearDepth);
    EXPECT_EQ(after.depthRange[0], 0.0f);
    EXPECT_EQ(after.depthRange[1], 1.0f);
    EXPECT_EQ(after.stacked, before.stacked);
    EXPECT_TRUE(after.depthTest && !after.blend && after.depthMask);
    // The shadow pass's nearest sampler stays in the shadow pass: every unit reads its textures' own filters.
    for (int unit = 0; unit < 8; unit++)
    {
        GLint sampler = -1;
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        EXPECT_EQ(sampler, 0) << unit;
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(FrameGL, DefaultLightShinesStraightDown)
{
    level->Settings.LightDir_Angle = 0;
    level->Settings.LightDir_Pitch = 0;
    level->Settings.CloudAmount = 0.1f;
    level->Settings.LightColor = {0.25f, 1, 0};
    Frame();
    EXPECT_NEAR(g_LightDir.x, 0.0f, 1e-6f);
    EXPECT_NEAR(g_LightDir.y, 0.0f, 1e-6f);
    EXPECT_NEAR(g_LightDir.z, -1.0f, 1e-6f);
    EXPECT_EQ(g_LightDir.w, 0.1f);
    EXPECT_EQ(g_LightColor.x, 0.25f);
    EXPECT_EQ(g_ShadowMapTex, level->ShadowTarget.DepthTexture);
    EXPECT_EQ(GCurLight, LIGHT_AMBDIR);
    // The shadow camera stood ClipDist above the eye: the eye projects to the map's centre, as
    // near as the box's moves in whole texels allow (half a texel, 1 / 2048 of the half width).
    Vec4 eye = Mat4_TransformVec4(g_ShadowMatrix, {g_Camera.Position.x, g_Camera.Position.y, g_Camera.Position.z, 1});
    EXPECT_NEAR(eye.x / eye.w, 0.0f, 1.0f / 2048 + 1e-5f);
    EXPECT_NEAR(eye.y / eye.w, 0.0f, 1.0f / 2048 + 1e-5f);
}

TEST_F(FrameGL, TheFrameCoversWhateverTheWindowHeldBefore)
{
    // A window left magenta with a depth nearer than any scene (what the last frame's
    // overlay or a loading screen may leave): every pixel still shows the new frame.
    glClearColor(1, 0, 1, 1);
    glClearDepth(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    glClearColor(0, 0, 0, 0);
    level->Render(1.0f);
    glUseProgram(0);
    std::vector<u8> rgb = LevelScene_ReadWindow();
    size_t magenta = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        magenta += rgb[i] == 255 && rgb[i + 1] == 0 && rgb[i + 2] == 255;
    EXPECT_EQ(magenta, 0u);
}

TEST_F(FrameGL, OctreeDebugBoxesDrawOverTheFrame)
{
    Frame();
    std::vector<u8> plain = LevelScene_ReadWindow();
    g_DrawOctreeDebug = 1;
    Frame();
    g_DrawOctreeDebug = 0;
    std::vector<u8> boxes = LevelScene_ReadWindow();
    size_t red = 0;
    for (size_t i = 0; i < boxes.size(); i += 3)
        red += boxes[i] == 255 && boxes[i + 1] == 0 && boxes[i + 2] == 0 && plain[i + 1] != 0;
    EXPECT_GT(red, 100u);
}

}  // namespace

namespace {

TEST_F(FrameGL, OctreeNodeDrawsTwelveEdgesForItselfAndEachDescendant)
{
    SSpatialNode root({{-100, -100, -100}, {100, 100, 100}}, 10);
    ASSERT_TRUE(root.Split());
    ASSERT_TRUE(root.Children[3]->Split());  // 1 + 8 + 8 nodes
    u32 program = Shader_GetProgram("ColorOnly", "ColorOnly", GArray<const char*>());
    glUseProgram(program);
    GLuint query = 0, lines = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    CLevel::DrawOctreeNode(&root);
    CLevel::DrawOctreeNode(nullptr);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &lines);
    glDeleteQueries(1, &query);
    glUseProgram(0);
    EXPECT_EQ(lines, 17u * 12u);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

}  // namespace
