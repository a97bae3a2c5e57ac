// Render queue drawing: one batch set up for consecutive operations of one mesh
// part, matrices uploaded and elements drawn per operation, a single operation
// drawn, and the array cleanup after every queue, also an empty one. Calls are
// counted by wrapping GLEW's entry points; draws by the primitives generated.
#include "render/Camera.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "tests/gl/LevelScene.h"

#include <GL/glew.h>
#include <vector>

namespace {

struct SQueueCounts
{
    int useProgram, arrayBinds, worldUploads;
};
SQueueCounts g_Queue;
// No uniform has location -2 (an unknown name gives -1), so nothing counts as a world matrix
// before SetUp looks the location up.
GLint g_WorldLocation = -2;

PFNGLUSEPROGRAMPROC g_UseProgram;
PFNGLBINDBUFFERPROC g_BindBuffer;
PFNGLUNIFORMMATRIX4FVPROC g_Matrix4fv;

// GLEW reaches these functions through pointers, so a replaced pointer brings the calls here; each
// wrapper counts and then passes the call on, which leaves the drawing unchanged.
void GLAPIENTRY CountUseProgram(GLuint p) { g_Queue.useProgram++; g_UseProgram(p); }
void GLAPIENTRY CountBindBuffer(GLenum target, GLuint b)
{
    // Unbinding with 0, as the cleanup does, and index buffers stay out of the count.
    if (target == GL_ARRAY_BUFFER && b != 0)
        g_Queue.arrayBinds++;
    g_BindBuffer(target, b);
}
void GLAPIENTRY CountMatrix(GLint l, GLsizei n, GLboolean t, const GLfloat* v)
{
    // A location is just a number within one program. This one comes from the Mesh program with
    // L_AMBDIR, so the count is meaningful while that program draws.
    if (l == g_WorldLocation)
        g_Queue.worldUploads++;
    g_Matrix4fv(l, n, t, v);
}

// Counts the client's uniform set-ups.
struct SCountingClient : SMeshClient
{
    mutable int shaderParams = 0;
    void SetShaderParams(u32 part, u32 program) const override
    {
        shaderParams++;
        SMeshClient::SetShaderParams(part, program);
    }
};

class RenderQueueGL : public LevelSceneTest
{
protected:
    GLuint query = 0;

    void SetUp() override
    {
        LevelSceneTest::SetUp();
        Build("");
        LevelScene_LookAt({0, -80, 20}, {0, 0, 5});  // every rock nearer than 100: level of detail 0
        g_ViewOrigin = g_Camera.Position;
        Cam_LookAtMatrix(g_ViewMatrix);
        g_ProjectionMatrix = Mat4_Perspective(60.0f / 180.0f * 3.1415927f, g_Camera.Aspect, 1, 3000);
        // The light and the define below name the same variant, so that the location counted
        // belongs to the program the lit pass uses.
        GCurLight = LIGHT_AMBDIR;
        u32 mesh = Shader_GetProgram("Mesh", "Mesh", GLWindow_Defines({"L_AMBDIR"}));
        g_WorldLocation = glGetUniformLocation(mesh, "WorldMatrix");
        glGenQueries(1, &query);
    }

    void TearDown() override
    {
        Unwrap();
        glDeleteQueries(1, &query);
        glUseProgram(0);
        LevelSceneTest::TearDown();
    }

    // Unwrap must come before the next call: a second Wrap in a row would save the counters as the
    // originals, and they would then call themselves without end.
    void Wrap()
    {
        g_Queue = {};
        g_UseProgram = __glewUseProgram;
        __glewUseProgram = CountUseProgram;
        g_BindBuffer = __glewBindBuffer;
        __glewBindBuffer = CountBindBuffer;
        g_Matrix4fv = __glewUniformMatrix4fv;
        __glewUniformMatrix4fv = CountMatrix;
    }

    // Clearing the saved pointers makes a second call do nothing, so TearDown can call it whether
    // or not DrawLit ran.
    void Unwrap()
    {
        if (g_UseProgram)
            __glewUseProgram = g_UseProgram;
        if (g_BindBuffer)
            __glewBindBuffer = g_BindBuffer;
        if (g_Matrix4fv)
            __glewUniformMatrix4fv = g_Matrix4fv;
        g_UseProgram = nullptr;
        g_BindBuffer = nullptr;
        g_Matrix4fv = nullptr;
    }

    // Draws queue 0 of the lit pass into the scene target; the triangles drawn.
    GLuint DrawLit()
    {
        level->SceneTarget.Begin();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The target and the clear come first, so their calls are not counted. The query counts
        // triangles before rasterization, so hidden ones count too.
        Wrap();
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        level->DrawRenderOps(0, nullptr, 0, 0);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        Unwrap();
        level->SceneTarget.End();
        GLuint triangles = 0;
        // Asking for the result waits until the GPU has finished the query.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
        return triangles;
    }

    // The count is that of level 0, which is why SetUp keeps the camera close to the rocks.
    u32 RockTriangles() const { return rock->Parts[0].TriangleCount[0]; }
};

TEST_F(RenderQueueGL, OneMeshPartIsSetUpOnceAndDrawnPerClient)
{
    ASSERT_EQ(rock->GetPartCount(), 1u);
    SCountingClient trees[3];
    for (int i = 0; i < 3; i++)
        AddRock({-30.0f + 30.0f * i, 0, 0}, {1, 1, 1}, &trees[i]);
    CLevel::CollectRenderOps(level, 0, 1.0f, 0, 0);
    ASSERT_EQ(level->Queues[0].Entries.Size(), 3u);

    EXPECT_EQ(DrawLit(), 3 * RockTriangles());
    EXPECT_EQ(g_Queue.useProgram, 1);
    EXPECT_EQ(g_Queue.arrayBinds, 1);
    EXPECT_EQ(g_Queue.worldUploads, 3);
    // The sum is checked because it does not matter which of the three clients sets up the shared
    // batch.
    EXPECT_EQ(trees[0].shaderParams + trees[1].shaderParams + trees[2].shaderParams, 1);
    RemoveClients();  // the clients leave with the test body
    // The test's locals are destroyed before TearDown runs, so the level is deleted here while
    // they still exist, and both pointers to it are cleared.
    delete level;
    level = g_Level = nullptr;
}

// Records the blend each pose is computed with.
struct SPoseClient : SMeshClient
{
    std::vector<float> poses;
    void UpdatePose() override
    {
        // Recorded before the base method runs, so this is the blend the pose is computed from.
        poses.push_back(Blend);
        SMeshClient::UpdatePose();
    }
};

TEST_F(RenderQueueGL, EachQueuedClientTakesTheFramesBlendAndPoses)
{
    SPoseClient moving;
    AddRock({0, 0, 0}, {1, 1, 1}, &moving);
    // Neither frame uses 1, so posing too early would record 1 in the first round and 0.25 in the
    // second.
    moving.Blend = 1;
    for (float alpha : {0.25f, 0.8f})
    {
        CLevel::CollectRenderOps(level, 0, alpha, 0, 0);
        ASSERT_EQ(level->Queues[0].Entries.Size(), 1u);
        EXPECT_EQ(moving.Blend, alpha);
        ASSERT_FALSE(moving.poses.empty()) << "the pose (the rider's lean and swing) is never computed";
        EXPECT_EQ(moving.poses.back(), alpha) << "posed before its blend was set";
    }
    // Two collections must give two poses: one per frame, not more.
    EXPECT_EQ(moving.poses.size(), 2u);
    RemoveClients();
    delete level;
    level = g_Level = nullptr;
}

TEST_F(RenderQueueGL, SingleOperationIsDrawn)
{
    AddRock({0, 0, 0}, {1, 1, 1});
    CLevel::CollectRenderOps(level, 0, 1.0f, 0, 0);
    SRenderQueue& q = level->Queues[0];
    ASSERT_EQ(q.Entries.Size(), 1u);
    EXPECT_EQ(q.Entries[0].Op, &q.Ops[0]);
    EXPECT_EQ(q.Ops[0].SortKey, SRenderOp::GetSortKey(&q.Ops[0]));
    EXPECT_EQ(DrawLit(), RockTriangles());
    EXPECT_EQ(g_Queue.worldUploads, 1);
}

TEST_F(RenderQueueGL, ClientsOutsideTheFrustumOrTooFarAreLeftOut)
{
    AddRock({0, 0, 0}, {1, 1, 1});
    AddRock({0, -400, 0}, {1, 1, 1});  // behind the eye
    // The eye is at y = -80, so this rock is about 780 away and well within the far plane at 3000;
    // the frustum alone would keep it.
    AddRock({0, 700, 0}, {1, 1, 1});   // in view, beyond the draw distance
    CLevel::CollectRenderOps(level, 0, 1.0f, 0, 0);
    ASSERT_EQ(level->Queues[0].Entries.Size(), 1u);
    EXPECT_EQ(level->Queues[0].Entries[0].Client, clients[0]);
}

TEST_F(RenderQueueGL, EmptyQueueStillDisablesTheArrays)
{
    AddRock({0, -400, 0}, {1, 1, 1});
    CLevel::CollectRenderOps(level, 0, 1.0f, 0, 0);
    ASSERT_EQ(level->Queues[0].Entries.Size(), 0u);

    // Nothing is queued that would set this state, so the bindings and arrays the cleanup has to
    // undo are set by hand.
    glBindBuffer(GL_ARRAY_BUFFER, rock->Buffers[MESH_VERTEX_BUFFER]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rock->Buffers[MESH_INDEX_BUFFER]);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < 8; unit++)
    {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Unit 0 is selected first, so the unit 7 found below must come from the drawing.
    glClientActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(DrawLit(), 0u);

    GLint value = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE7);
    for (int unit = 0; unit < 8; unit++)
    {
        // The enabled state of a texture coordinate array is read for the selected client unit, so
        // each unit is selected before it is asked about.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << unit;
    }
    glClientActiveTexture(GL_TEXTURE0);
}

TEST_F(RenderQueueGL, ShadowPassDrawsEveryOperationWithTheShadowProgram)
{
    AddRock({-30, 0, 0}, {1, 1, 1});
    AddRock({30, 0, 0}, {1, 1, 1});
    CLevel::CollectRenderOps(level, 0, 1.0f, 0, 1);
    ASSERT_EQ(level->Queues[0].Entries.Size(), 2u);
    level->ShadowTarget.Begin();
    level->DrawRenderOps(0, nullptr, 1, 0);
    // Drawing leaves its program bound, and it is read before the target is ended.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    level->ShadowTarget.End();
    // The rock's texture has no texel under half alpha: the shadow program without the alpha test.
    GArray<const char*> solid;
    solid.Insert(0, "SOLID");
    EXPECT_EQ((u32)program, Shader_GetProgram("RenderShadow", "RenderShadow", solid));
    glUseProgram(0);
}

}  // namespace
