// Sky dome: drawn around the eye with the view's rotation only, the view matrix
// put back bit for bit, resources replaced by a second load, no sky for texture 0.
#include "render/Camera.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "tests/gl/LevelScene.h"

#include <GL/glew.h>
#include <cstring>

namespace {

// Draws the sky into the test window and judges it by its pixels, its public fields and the global
// texture tables. DrawFrom sets the camera, derives the global view and projection matrices from
// it, clears to black and draws, so any pixel the dome misses stays 0. The texture paths are
// relative, so the folder guard must be in place before a load.
const char kClear[] = "Data/Textures/Sky/WinterClear.png";
const char kHaze[] = "Data/Textures/Sky/WinterHaze.png";

class SkyGL : public GLShaderTest
{
protected:
    // Held by pointer so that it can be made after the base SetUp and dropped before the base
    // TearDown.
    std::unique_ptr<SFolderGuard> folder;
    CSky sky;

    void SetUp() override
    {
        GLShaderTest::SetUp();
        folder.reset(new SFolderGuard(SKELVARN_DATA_DIR "/.."));
    }
    void TearDown() override
    {
        // Frees the sky's resources before the base fixture is torn down.
        sky.Free();
        folder.reset();
        GLShaderTest::TearDown();
    }

    // The window after clearing to black and drawing the sky from eye along +y, tilted up.
    std::vector<u8> DrawFrom(const Vec3& eye)
    {
        // The target moves with the eye, so the view direction is the same from every position.
        LevelScene_LookAt(eye, eye + Vec3{0, 100, 25});
        Cam_LookAtMatrix(g_ViewMatrix);
        g_ProjectionMatrix = Mat4_Perspective(60.0f / 180.0f * 3.1415927f, g_Camera.Aspect, 1, 3000);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sky.Draw({0, 0, 0, 1});
        glUseProgram(0);
        return LevelScene_ReadWindow();
    }
};

TEST_F(SkyGL, ViewMatrixComesBackBitForBit)
{
    sky.Load(kClear);
    ASSERT_NE(sky.texture, 0u);
    // The uneven position gives the matrix entries that would show rounding if the translation
    // were removed and added back by arithmetic.
    LevelScene_LookAt({123.25f, -77.5f, 40}, {0, 0, 10});
    Cam_LookAtMatrix(g_ViewMatrix);
    Mat4 before = g_ViewMatrix;
    sky.Draw(Quat_FromEuler(Vec3{0.3f, 0.2f, 0.1f}));
    glUseProgram(0);
    EXPECT_EQ(memcmp(&before, &g_ViewMatrix, sizeof(Mat4)), 0);
}

TEST_F(SkyGL, FarFromTheOriginDrawsTheSamePicture)
{
    sky.Load(kClear);
    std::vector<u8> home = DrawFrom({0, 0, 0});
    std::vector<u8> away = DrawFrom({5000, -3000, 800});
    ASSERT_EQ(home.size(), away.size());
    size_t differing = 0, black = 0;
    for (size_t i = 0; i < home.size(); i++)
    {
        // Allows one step of rounding per byte; the bytes are promoted to int, so the difference
        // may be negative.
        differing += abs(home[i] - away[i]) > 1;
        black += home[i] == 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(black, home.size() / 100) << "the dome covers the whole view";
}

TEST_F(SkyGL, SecondLoadReleasesTheFirstTexture)
{
    sky.Load(kClear);
    u32 first = sky.texture;
    ASSERT_NE(first, 0u);
    // A different file, so that the first name's absence from the table below shows it was
    // released.
    sky.Load(kHaze);
    EXPECT_NE(sky.texture, 0u);
    EXPECT_EQ(g_TexById.Find(first), nullptr);
    EXPECT_EQ(g_TexByName.Find(GString(kClear)), nullptr);
    EXPECT_EQ(sky.count, DRAW_SPHERE_VERTICES);
    EXPECT_NE(sky.vertices, nullptr);
}

TEST_F(SkyGL, NoTextureDrawsNothing)
{
    testing::internal::CaptureStdout();
    sky.Load("");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sky.texture, 0u);
    std::vector<u8> window = DrawFrom({0, 0, 0});
    // Stops at the first byte that is not 0, so a failure is reported once and not for every byte.
    for (u8 b : window)
        ASSERT_EQ(b, 0);
}

}  // namespace
