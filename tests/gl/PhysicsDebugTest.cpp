// Physics debug lines: drawn in render units and the line's colour, left out
// when they start more than 500 units from the view origin, and the world's
// lines drawn with the colour-only program.
#include "render/GameRender.h"
#include "render/GameShader.h"
#include "tests/gl/GLWindow.h"
#include "world/Physics.h"
#include "world/PhysicsDebug.h"

#include <GL/glew.h>
#include <vector>

namespace
{

const u8 kClear[3] = {51, 76, 102};  // the fixed clear colour (0.2, 0.3, 0.4)

// Pixels are render units: x 0..1024 to the right, y 0..576 upwards, z 0.
class PhysicsDebugLines : public GLShaderTest
{
protected:
    void SetUp() override
    {
        GLShaderTest::SetUp();
        SFolderGuard folder{SKELVARN_SOURCE_DIR};
        GArray<const char*> noDefines;
        program = Shader_GetProgram("ColorOnly", "ColorOnly", noDefines);
        g_ViewMatrix = Mat4_Identity();
        g_ProjectionMatrix = Mat4_Ortho(0, 1024, 576, 0, -1, 1);
        glUseProgram(program);
        Shader_SetViewMatrix(program);
        Shader_SetProjectionMatrix(program);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static btVector3 Physics(float x, float y) { return btVector3(x / 50.0f, y / 50.0f, 0); }
    // Pixels that differ from the clear colour, and the colour of the last of them.
    int Drawn(u8* colour = nullptr)
    {
        std::vector<u8> pixels(1024 * 576 * 4);
        glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            if (pixels[i] == kClear[0] && pixels[i + 1] == kClear[1] && pixels[i + 2] == kClear[2])
                continue;
            count++;
            if (colour)
                for (int c = 0; c < 3; c++)
                    colour[c] = pixels[i + c];
        }
        return count;
    }

    u32 program = 0;
};

}  // namespace

TEST_F(PhysicsDebugLines, NearLinesAreDrawnInTheirColourAtRenderScale)
{
    g_ViewOrigin = {100, 300, 0};
    g_PhyDebugDraw.drawLine(Physics(200, 300), Physics(400, 300), btVector3(1, 0, 0));
    u8 colour[3] = {0, 0, 0};
    int drawn = Drawn(colour);
    EXPECT_GE(drawn, 150);
    EXPECT_LE(drawn, 250 * 2);
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 0);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(PhysicsDebugLines, OnlyTheStartPointDecidesTheCull)
{
    struct
    {
        float fromX, toX;
        bool drawn;
    } cases[] = {
        {700, 200, false},  // starts 600 units away
        {200, 700, true},   // ends there, starts near
        {600, 200, true},   // starts exactly 500 units away
        {601, 200, false},
    };
    g_ViewOrigin = {100, 300, 0};
    for (const auto& c : cases)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_PhyDebugDraw.drawLine(Physics(c.fromX, 300), Physics(c.toX, 300), btVector3(0, 1, 0));
        EXPECT_EQ(Drawn() > 0, c.drawn) << c.fromX << " -> " << c.toX;
    }
}

TEST_F(PhysicsDebugLines, ContactPointsAreLinesAlongTheNormal)
{
    g_ViewOrigin = {500, 300, 0};
    g_PhyDebugDraw.drawContactPoint(Physics(500, 100), btVector3(0, 1, 0), 4.0f, 0, btVector3(0, 0, 1));
    u8 colour[3] = {0, 0, 0};
    int drawn = Drawn(colour);
    EXPECT_GE(drawn, 190);  // 4 physics units = 200 pixels upwards
    EXPECT_LE(drawn, 210 * 2);
    EXPECT_EQ(colour[2], 255);
}

TEST_F(PhysicsDebugLines, TheWorldDrawsWithTheColourOnlyProgram)
{
    glUseProgram(0);
    Phy_Init();
    btRigidBody* body = Phy_CreateCapsuleBody(50, 0, 500, 300, 0, 0);
    g_ViewOrigin = {500, 300, 0};
    Phy_DrawDebugWorld();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((u32)current, program);
    EXPECT_GT(Drawn(), 100);
    Phy_DestroyBody(body);
    Phy_Shutdown();
}
