// Shipped models under GL: the rider and the rock load through the mesh storage with their
// buffers and textures, the mesh programs take the skin attribute, and a skinned draw of the
// rider at rest matches the static draw and shows its front faces to the camera.
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// The game's working directory, where the data paths of the descriptors resolve.
class ModelGL : public GLShaderTest
{
protected:
    // As a member it is in force before SetUp and until after TearDown, so loads in derived
    // fixtures find their data too.
    SFolderGuard folder{std::string(SKELVARN_DATA_DIR) + "/.."};

    // Checks what both kinds of mesh share: GL buffers of the right size, shrinking levels of
    // detail, and one texture and program pair per part. A fatal assertion in here leaves only
    // this helper, not the calling test.
    void ExpectBuilt(const GMesh& mesh)
    {
        for (u32 b = 0; b < MESH_BUFFER_COUNT; b++)
            EXPECT_NE(mesh.Buffers[b], 0u) << b;
        // A vertex takes 52 bytes, so 1000 vertices need 52000. Draw below uses the same stride.
        EXPECT_EQ(GLWindow_BufferSize(mesh.Buffers[MESH_VERTEX_BUFFER], GL_ARRAY_BUFFER),
                  (GLint)(52 * mesh.Vertices.Size()));
        // Skin data takes 20 bytes per vertex: four float weights, then four index bytes. A static
        // mesh still has a buffer name, but the buffer is empty.
        EXPECT_EQ(GLWindow_BufferSize(mesh.Buffers[MESH_SKIN_BUFFER], GL_ARRAY_BUFFER),
                  mesh.Animated ? (GLint)(20 * mesh.Vertices.Size()) : 0);
        for (u32 p = 0; p < mesh.GetPartCount(); p++)
        {
            const GMeshPart& part = mesh.Parts[p];
            // Neighbouring levels may be equal, but the last must be smaller than the first: 100,
            // 100, 50, 50 passes and four times 100 fails below.
            for (u32 lod = 1; lod < MESH_LOD_COUNT; lod++)
                EXPECT_LE(part.TriangleCount[lod], part.TriangleCount[lod - 1]) << p << " " << lod;
            EXPECT_LT(part.TriangleCount[3], part.TriangleCount[0]) << p;
            ASSERT_EQ(part.Textures.Size(), 1u);
            EXPECT_STREQ(part.Textures[0].Name, "Texture");
            EXPECT_NE(part.Textures[0].Texture, 0u);
            EXPECT_EQ(part.Textures[0].Owns, 1u);
            EXPECT_STREQ(part.PS.data, "Mesh");
            EXPECT_STREQ(part.VS.data, "Mesh");
        }
    }
};

TEST_F(ModelGL, RiderLoadsSkinnedWithItsSkeleton)
{
    testing::internal::CaptureStdout();
    GMesh* rider = Mesh_Load(GString("Data/Models/Rider.mdd"));
    // A clean load prints nothing. The capture ends here, before an assertion can leave the test
    // with output still redirected.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->Animated, 1u);
    ASSERT_EQ(rider->GetPartCount(), 2u);
    EXPECT_EQ(rider->Bones.Size(), 19u);
    EXPECT_EQ(rider->Skin.Size(), rider->Vertices.Size());
    EXPECT_STREQ(rider->Name.data, "Data/Models/Rider.mdd");
    // The parts share one vertex buffer back to back: with 300 vertices in the first, the second
    // starts at 300.
    EXPECT_EQ(rider->Parts[1].BaseVertex, rider->Parts[0].VertexCount);
    ExpectBuilt(*rider);
    // Both parts share the one stored texture.
    EXPECT_EQ(rider->Parts[0].Textures[0].Texture, rider->Parts[1].Textures[0].Texture);
    // A second load returns the same mesh and counts as another use, hence the two releases before
    // the name disappears from the storage.
    EXPECT_EQ(Mesh_Load(GString("Data/Models/Rider.mdd")), rider);
    Mesh_Release(rider);
    Mesh_Release(rider);
    EXPECT_EQ(g_MeshByName.Find(GString("Data/Models/Rider.mdd")), nullptr);
}

TEST_F(ModelGL, RockLoadsThroughAssimp)
{
    testing::internal::CaptureStdout();
    GMesh* rock = Mesh_Load(GString("Data/Models/Rock.mdd"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(rock->Animated, 0u);
    ASSERT_EQ(rock->GetPartCount(), 1u);
    EXPECT_EQ(rock->Bones.Size(), 0u);
    ExpectBuilt(*rock);
    Mesh_Release(rock);
}

TEST_F(ModelGL, SkinnedProgramsTakeTheIndicesAttribute)
{
    struct
    {
        const char* name;
        GArray<const char*> defines;
    } rows[] = {{"Mesh", GLWindow_Defines({"L_AMBDIR", "SKINNING"})}, {"RenderShadow", GLWindow_Defines({"SKINNING"})}};
    for (auto& row : rows)
    {
        u32 program = Shader_GetProgram(row.name, row.name, row.defines);
        ASSERT_NE(program, 0u);
        // GL reports -1 for an attribute the linked program doesn't use, so declaring it in the
        // shader isn't enough.
        EXPECT_NE(glGetAttribLocation(program, "Indices"), -1) << row.name;
        GLint size = 0;
        GLenum type = 0;
        GLint count = 0;
        // The length of a uniform array is only told by listing the active uniforms, so they are
        // walked until the end.
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        bool palette = false;
        for (GLint i = 0; i < count; i++)
        {
            char name[64];
            glGetActiveUniform(program, (GLuint)i, sizeof(name), nullptr, &size, &type, name);
            // Drivers may report the array as WorldMatrix[0], so only the start of the name is
            // compared.
            if (std::string(name).rfind("WorldMatrix", 0) == 0)
                palette = size == MESH_MAX_BONES && type == GL_FLOAT_MAT4;
        }
        EXPECT_TRUE(palette) << row.name << ": WorldMatrix is not an array of 64 matrices";
    }
}

// Draws the rider's body part through the Mesh program, skinned with the palette or static
// with its first matrix, in the lit pass's state; returns the window's colours.
class RiderDraw : public ModelGL
{
protected:
    void SetUp() override
    {
        ModelGL::SetUp();
        rider = Mesh_Load(GString("Data/Models/Rider.mdd"));
        g_Camera = {{0, -40, 7}, {0, 0, 6}, {0, 0, 1}, 30.0f, (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT, 1.0f, 200.0f};
        // Reads g_Camera, so the camera must be filled in first. The projection below repeats its
        // angle, in radians, and its near and far planes.
        Cam_LookAtMatrix(g_ViewMatrix);
        g_ProjectionMatrix = Mat4_Perspective(30.0f * C_PI / 180.0f, (float)C_WINDOW_WIDTH / C_WINDOW_HEIGHT, 1.0f, 200.0f);
        g_ShadowMatrix = Mat4_Identity();
    }
    void TearDown() override
    {
        // Released before the base teardown, in the reverse order of SetUp.
        Mesh_Release(rider);
        ModelGL::TearDown();
    }
    // The palette of the rest pose under world.
    void RestPalette(const Mat4& world, Mat4* out)
    {
        // Identity rotations leave the bones as they were modelled, so what remains is the world
        // matrix.
        Quat pose[MESH_MAX_BONES];
        for (Quat& q : pose)
            q = {0, 0, 0, 1};
        // One call on the first bone fills the palette for the whole skeleton; out needs room for
        // every bone, and callers pass MESH_MAX_BONES matrices.
        rider->Bones[0].ComputeSkinMatrices(out, world, pose);
    }
    std::vector<unsigned char> Draw(bool skinned, const Mat4* matrices)
    {
        u32 program = Shader_GetProgram("Mesh", "Mesh", skinned ? GLWindow_Defines({"L_AMBDIR", "SKINNING"})
                                                                  : GLWindow_Defines({"L_AMBDIR"}));
        glUseProgram(program);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GMeshPart& part = rider->Parts[0];
        glBindBuffer(GL_ARRAY_BUFFER, rider->Buffers[MESH_VERTEX_BUFFER]);
        // The position is at byte 0, the texture coordinate at 12 and the normal at 20. The vertex
        // array itself isn't enabled here, so it must already be on.
        glVertexPointer(3, GL_FLOAT, 52, (void*)0);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 52, (void*)20);
        glClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 52, (void*)12);
        // May be -1 for the static program, so it is used only when skinned.
        GLint indices = glGetAttribLocation(program, "Indices");
        if (skinned)
        {
            // The pointers set above keep the vertex buffer they were made with, so binding
            // another buffer now affects only the pointers that follow.
            glBindBuffer(GL_ARRAY_BUFFER, rider->Buffers[MESH_SKIN_BUFFER]);
            glClientActiveTexture(GL_TEXTURE2);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // The weights travel as a four-component texture coordinate on unit 2.
            glTexCoordPointer(4, GL_FLOAT, 20, (void*)0);
            // GL_FALSE keeps the bytes as whole numbers: bone 5 arrives as 5.0, not 5/255.
            glVertexAttribPointer((GLuint)indices, 4, GL_UNSIGNED_BYTE, GL_FALSE, 20, (void*)16);
            glEnableVertexAttribArray((GLuint)indices);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, part.Textures[0].Texture);
        Shader_SetUniform1i(program, "Texture", 0);
        Shader_SetLightParams(program);
        Shader_SetFogParams(program);
        Shader_SetUniform3fv(program, "CameraPos", &g_Camera.Position.x);
        Shader_SetUniformMatrix4fv(program, "SMMatrix", g_ShadowMatrix.m, 1);
        Shader_SetViewMatrix(program);
        Shader_SetProjectionMatrix(program);
        // The skinned program needs one matrix per bone, 19 for the rider; the static one reads
        // only the first.
        Shader_SetUniformMatrix4fv(program, "WorldMatrix", matrices[0].m, skinned ? (s32)rider->Bones.Size() : 1);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rider->Buffers[MESH_INDEX_BUFFER]);
        // IBOffset counts indices and GL wants bytes: offset 300 becomes 1200.
        glDrawElements(GL_TRIANGLES, 3 * part.TriangleCount[0], GL_UNSIGNED_INT, (void*)(uintptr_t)(4 * part.IBOffset[0]));
        if (skinned)
        {
            glDisableVertexAttribArray((GLuint)indices);
            // Unit 2 is still the active client unit here. Its array is switched off before going
            // back to unit 0, whose array is disabled next.
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTexture(GL_TEXTURE0);
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glUseProgram(0);
        std::vector<unsigned char> pixels(1024 * 576 * 4);
        glReadPixels(0, 0, 1024, 576, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixels that differ from the clear colour.
    static size_t Covered(const std::vector<unsigned char>& pixels)
    {
        size_t n = 0;
        // The clear colour (0.2, 0.3, 0.4) is about (51, 77, 102) in bytes; the margin of 2
        // absorbs rounding.
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (abs(pixels[i] - 51) > 2 || abs(pixels[i + 1] - 77) > 2 || abs(pixels[i + 2] - 102) > 2)
                n++;
        return n;
    }
    // Rows count from the bottom. A pixel where nothing was drawn gives the cleared depth of 1.
    float DepthAt(int x, int y)
    {
        float depth = 0;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
    GMesh* rider = nullptr;
};

TEST_F(RiderDraw, RestPaletteMatchesTheStaticDraw)
{
    Mat4 world = Mat4_Identity();
    Mat4 palette[MESH_MAX_BONES];
    RestPalette(world, palette);
    std::vector<unsigned char> skinned = Draw(true, palette);
    std::vector<unsigned char> plain = Draw(false, &world);
    size_t covered = Covered(plain);
    EXPECT_GT(covered, 20000u);  // the rider fills a good part of the view
    size_t differ = 0;
    // Counts colour bytes, not pixels, so up to four per pixel. With 20000 pixels covered, fewer
    // than 200 bytes may differ.
    for (size_t i = 0; i < plain.size(); i++)
        if (abs(plain[i] - skinned[i]) > 2)
            differ++;
    EXPECT_LT(differ, covered / 100);
    // The palette, not a single world matrix, places skinned vertices.
    RestPalette(Mat4_Translation({1000, 0, 0}), palette);
    // At 40 units the view reaches only about 19 units to each side, so a rider moved by 1000 must
    // vanish entirely.
    EXPECT_EQ(Covered(Draw(true, palette)), 0u);
}

TEST_F(RiderDraw, FrontFacesFaceTheCamera)
{
    Mat4 world = Mat4_Identity();
    // The chest's pixel: with back faces culled the nearest surface still shows.
    Draw(false, &world);
    // With reversed winding the culled draw would keep the far side of the chest and give a
    // greater depth than the unculled draw.
    float culled = DepthAt(512, 330);
    glDisable(GL_CULL_FACE);
    Draw(false, &world);
    float all = DepthAt(512, 330);
    glEnable(GL_CULL_FACE);
    // Guards the comparison below: if the pixel missed the rider, both depths would be 1 and agree
    // for no good reason.
    EXPECT_LT(all, 1.0f);
    EXPECT_FLOAT_EQ(culled, all);
}

}  // namespace
