/*
 * The render queue: collects the operations of the mesh clients inside the
 * live camera's volume, orders them by sort key with a comb sort and draws
 * them. A batch (program, buffers, arrays, textures, the client's uniforms)
 * is set up only when the batch id changes; every operation uploads its own
 * matrices and draws. Drawing ends with the buffers unbound and every array
 * but the vertex array disabled, however many operations ran.
 */
#include "world/GameLevel.h"
#include "render/Camera.h"
#include "render/DrawPacing.h"
#include "render/GameShader.h"
#include "render/Texture.h"

#include <GL/glew.h>

// Turns the level's visible mesh parts into a sorted list of operations and draws it with as few
// GL state changes as it can. CollectRenderOps refills one of the level's two queues, links each
// entry to its operation and hands the entries to CombSort. DrawRenderOps then walks that order,
// calling SetupBatch when the batch id differs from the one held in SDrawState, and DrawOp for
// each operation it does not skip. Collection must come first, and entries point into the queue's
// operation array, so they hold only until that queue is refilled.
int CombSort_NextGap(int gap)
{
    return (int)(gap / 1.247330950103979);
}

// Passes run with a shrinking gap, then repeat at gap 1 until one makes no swap. Ten entries give
// the gaps 8, 6, 4, 3, 2, 1. The sort is not stable: entries with equal keys may change their
// relative order.
template <typename T>
void CombSort(GArrayIterator<T> begin, GArrayIterator<T> end)
{
    int gap = (int)(end - begin);
    bool swapped = true;
    for (;;)
    {
        // The gap shrinks only while above 1, so it never falls from 1 to 0; 2 / 1.2473 truncates
        // to 1. An empty range starts at gap 0, makes one pass that compares nothing and returns.
        if (gap > 1)
            gap = CombSort_NextGap(gap);
        else if (!swapped)
            return;
        swapped = false;
        for (GArrayIterator<T> i = begin, j = begin + (u32)gap; j != end; ++i, ++j)
        {
            // Strictly less: swapping equal keys would keep the gap 1 passes from ever ending.
            if (j->Op->SortKey < i->Op->SortKey)
            {
                i.Swap(j);
                swapped = true;
            }
        }
    }
}

// The template's body is in this file, so this instantiation is what other users of the header
// link against.
template void CombSort<SRenderQueueEntry>(GArrayIterator<SRenderQueueEntry> begin,
                                          GArrayIterator<SRenderQueueEntry> end);

void CLevel::CollectRenderOps(CLevel* level, int orthographic, float alpha, int queue, int passFlags)
{
    G_ASSERT(level && level->Spatial);
    g_QueryStamp++;
    Plane planes[6];
    if (orthographic)
        Cam_BuildOrthoFrustum(planes);
    else
        Cam_BuildFrustum(planes);
    // Any non-zero queue number selects the second queue.
    SRenderQueue& q = level->Queues[queue ? 1 : 0];
    level->QueryResults.Resize(0);
    q.Entries.Resize(0);
    q.Ops.Resize(0);
    u32 flags = passFlags ? RENDER_PASS_SHADOW : 0;
    // A tree without a root leaves both arrays empty, and drawing such a queue issues no draw
    // call.
    if (level->Spatial->Root)
        level->Spatial->Root->QueryPlanesMeshes(level->QueryResults, planes, 6);

    for (u32 c = 0; c < level->QueryResults.Size(); c++)
    {
        IRenderable* client = level->QueryResults[c];
        u32 parts = client->GetPartCount(flags);
        for (u32 j = 0; j < parts; j++)
        {
            SRenderOp op;
            if (!client->GetRenderOp(flags, j, &op) || (op.Flags & RENDER_NOT_QUEUED))
                continue;
            op.SortKey = SRenderOp::GetSortKey(&op);
            q.Ops.Insert(q.Ops.Size(), op);
            // Set and posed once for each queued part, so a client with three queued parts is
            // posed three times and one with none is not posed.
            client->Blend = alpha;
            client->UpdatePose();
            // The entry keeps an index for now, since a pointer taken here could dangle after a
            // later insert.
            q.Entries.Insert(q.Entries.Size(), SRenderQueueEntry{nullptr, q.Ops.Size() - 1, j, client});
        }
    }
    // The operation array may have moved while it grew: take the addresses now.
    for (u32 i = 0; i < q.Entries.Size(); i++)
        q.Entries[i].Op = &q.Ops[q.Entries[i].OpIndex];
    if (q.Entries.Size() >= 2)
        CombSort(GArrayIterator<SRenderQueueEntry>(&q.Entries, 0),
                 GArrayIterator<SRenderQueueEntry>(&q.Entries, q.Entries.Size()));
}

static const void* Offset(s32 bytes)
{
    return (const void*)(intptr_t)bytes;
}

// Skinning needs both weights and bone indices; an offset of -1 marks an absent attribute.
static bool IsSkinned(const SRenderOp* op)
{
    return op->WeightsOffset != -1 && op->IndicesOffset != -1;
}

static void SetClientArray(GLenum array, bool on)
{
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

// Selects the client unit first, because both the enable and the pointer apply to the active
// client unit. An offset of -1 turns the array off and leaves its pointer alone.
static void SetTexCoordArray(int unit, int components, u8 stride, s32 offset)
{
    glClientActiveTexture(GL_TEXTURE0 + unit);
    SetClientArray(GL_TEXTURE_COORD_ARRAY, offset != -1);
    if (offset != -1)
        glTexCoordPointer(components, GL_FLOAT, stride, Offset(offset));
}

// True when the box lies wholly outside one of the planes.
static bool BoxOutside(const AABB& box, const Plane planes[6])
{
    for (int i = 0; i < 6; i++)
    {
        const Plane& p = planes[i];
        // Picks the box corner lying furthest against the normal. If even that corner is beyond
        // the plane, the whole box is. For normal (1, 0, 0) and d = 5, a box over x 6..8 tests 6
        // and is outside, while one over 4..8 tests 4 and stays.
        Vec3 nearest = {p.n.x > 0 ? box.min.x : box.max.x, p.n.y > 0 ? box.min.y : box.max.y,
                        p.n.z > 0 ? box.min.z : box.max.z};
        if (Vec3_Dot(p.n, nearest) > p.d)
            return true;
    }
    return false;
}

// What one DrawRenderOps call has set up so far; "none" at the start.
struct SDrawState
{
    // The Have flags are separate from the values because 0 can be a real batch id or texture
    // name.
    bool HaveBatch = false;
    uintptr_t Batch = 0;
    bool HaveProgram = false;
    u32 Program = 0;
    bool HaveUnit6 = false;
    u32 Unit6 = 0;
    bool HaveUnit7 = false;
    u32 Unit7 = 0;
    s32 IndicesLocation = -1;  // the program's "Indices" attribute while the batch is skinned
};

// Skips the bind when this draw call already put the texture there. That holds only while nothing
// else, a client's SetShaderParams included, rebinds units 6 and 7 in between.
static void BindUnit(int unit, u32 texture, bool& have, u32& bound)
{
    if (have && bound == texture)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    have = true;
    bound = texture;
}

// Runs for the first drawn entry of a batch, and the rest reuse its result. Operations that share
// a BatchId must therefore agree on program, vertex layout, buffers, textures and client uniforms.
static void SetupBatch(SDrawState& s, const SRenderQueueEntry& e, const GArray<const char*>& baseDefines,
                       int shadowPass)
{
    static const GString s_Shadow("RenderShadow");
    static const GString s_SMMatrix("SMMatrix");
    static const GString s_ShadowMap("ShadowMap");
    static const GString s_ProjMap("ProjMap");
    const SRenderOp* op = e.Op;
    if (!(op->VS.Size() && op->PS.Size()))
        C_FatalError("-ASSERT-\nThis test expression is false:\n%s\n", "rd.VS.CStr() && rd.PS.CStr()");
    bool skinned = IsSkinned(op);
    // A copy, so that SKINNING or SOLID does not carry over into the next batch.
    GArray<const char*> defines(baseDefines);
    if (skinned)
        defines.Insert(defines.Size(), "SKINNING");
    // A caster whose texture has no texel under the alpha test's 0.5 casts its whole
    // shape: its shadow needs depth only, without a texture read or a discard.
    if (shadowPass && Tex_IsSolid(op->Texture0))
        defines.Insert(defines.Size(), "SOLID");
    u32 program = shadowPass ? Shader_GetProgram(s_Shadow, s_Shadow, defines)
                             : Shader_GetProgram(op->VS, op->PS, defines);
    if (!s.HaveProgram || s.Program != program)
    {
        glUseProgram(program);
        s.HaveProgram = true;
        s.Program = program;
    }

    u8 stride = op->VertexStride;
    glBindBuffer(GL_ARRAY_BUFFER, op->VertexBuffer);
    glVertexPointer(3, GL_FLOAT, stride, Offset(op->PosOffset));
    SetClientArray(GL_NORMAL_ARRAY, op->NormalOffset != -1);
    if (op->NormalOffset != -1)
        glNormalPointer(GL_FLOAT, stride, Offset(op->NormalOffset));
    SetClientArray(GL_COLOR_ARRAY, op->ColorOffset != -1);
    if (op->ColorOffset != -1)
        glColorPointer(4, GL_FLOAT, stride, Offset(op->ColorOffset));
    SetTexCoordArray(0, 2, stride, op->Tex0Offset);
    SetTexCoordArray(1, 3, stride, op->Tex1Offset);

    s.IndicesLocation = -1;
    if (skinned)
    {
        // The gl*Pointer calls record the buffer bound at that moment, so the skin buffer may be
        // bound only after the arrays above are set.
        glBindBuffer(GL_ARRAY_BUFFER, op->SkinBuffer);
        SetTexCoordArray(2, 4, op->SkinStride, op->WeightsOffset);
        s.IndicesLocation = glGetAttribLocation(program, "Indices");
        // The location is -1 when the linked program has no active "Indices" attribute; DrawOp
        // then leaves the array off.
        if (s.IndicesLocation != -1)
            glVertexAttribPointer(s.IndicesLocation, 4, GL_UNSIGNED_BYTE, GL_FALSE, op->SkinStride,
                                  Offset(op->IndicesOffset));
    }
    else
        SetTexCoordArray(2, 4, 0, -1);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, op->Texture0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, op->Texture1);
    e.Client->SetShaderParams(e.Part, program);

    Shader_SetUniformMatrix4fv(program, s_SMMatrix, g_ShadowMatrix.m, 1);
    Shader_SetUniform1i(program, s_ShadowMap, 6);
    BindUnit(6, g_ShadowMapTex, s.HaveUnit6, s.Unit6);
    Shader_SetUniform1i(program, s_ProjMap, 7);
    BindUnit(7, g_ProjMapTex, s.HaveUnit7, s.Unit7);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    s.HaveBatch = true;
    s.Batch = op->BatchId;
}

static void SetBlending(const SRenderOp* op)
{
    if (!(op->Flags & RENDER_TRANSLUCENT))
        return;
    glEnable(GL_BLEND);
    // Additive wins when both flags are set. The last case expects colour already multiplied by
    // alpha: source 0.3 with alpha 0.4 over 0.5 gives 0.3 + 0.5 * 0.6 = 0.6.
    if (op->Flags & RENDER_ADDITIVE)
        glBlendFunc(GL_ONE, GL_ONE);
    else if (op->Flags & RENDER_INV_DST_COLOR)
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    else
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

static void DrawOp(const SDrawState& s, const SRenderQueueEntry& e)
{
    static const GString s_WorldMatrix("WorldMatrix");
    // Scratch space shared by all calls and overwritten by each, so drawing is not reentrant. The
    // client must write no more than CLIENT_MAX_MATRICES.
    static Mat4 matrices[CLIENT_MAX_MATRICES];
    u32 n = e.Client->GetMatrices(matrices);
    G_ASSERT(n <= CLIENT_MAX_MATRICES);
    Shader_SetUniformMatrix4fv(s.Program, s_WorldMatrix, matrices[0].m, (s32)n);
    const SRenderOp* op = e.Op;
    bool indices = IsSkinned(op) && s.IndicesLocation != -1;
    // Enabled around this one draw only, so that a later program using the same location for
    // something else does not read the skin buffer.
    if (indices)
        glEnableVertexAttribArray(s.IndicesLocation);
    // Without indices nothing is drawn. The index buffer is bound for each operation, so it may
    // differ within a batch.
    if (op->IndexOffset != -1)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, op->IndexBuffer);
        glDrawElements(GL_TRIANGLES, (GLsizei)op->IndexCount, GL_UNSIGNED_INT, Offset(op->IndexOffset));
        Draw_CountIndices(op->IndexCount);
    }
    if (indices)
        glDisableVertexAttribArray(s.IndicesLocation);
}

static void EndDrawing()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // The loop ends with client unit 7 active; later code must select its unit before setting
    // texture coordinates.
    for (int unit = 0; unit < 8; unit++)
    {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

// A light pass reads the second queue whatever secondQueue says. It skips operations flagged out
// of light passes and boxes outside the current camera's frustum.
void CLevel::DrawRenderOps(int clipPass, IRenderable* light, int shadowPass, int secondQueue)
{
    SRenderQueue& queue = Queues[(light || secondQueue) ? 1 : 0];
    SDrawState state;
    if (!light)
        glDisable(GL_BLEND);
    else if (GCurLight == LIGHT_AMBDIR)
        C_AssertFailed("!Light || ( GCurLight != LIGHT_AMBDIR )", __FILE__, __LINE__);
    Plane frustum[6];
    Cam_BuildFrustum(frustum);
    GArray<const char*> baseDefines;
    // Shadow passes get no light define, as their program does not depend on the light.
    if (!shadowPass)
        baseDefines.Insert(0, GCurLight);

    for (u32 i = 0; i < queue.Entries.Size(); i++)
    {
        const SRenderQueueEntry& e = queue.Entries[i];
        const SRenderOp* op = e.Op;
        if (clipPass && (op->Flags & RENDER_NO_CLIP_PASS))
            continue;
        if (light && ((op->Flags & RENDER_NO_LIGHT_PASS) || BoxOutside(e.Client->GetAABB(), frustum)))
            continue;
        SetBlending(op);
        // Compared with the last batch drawn, not the previous entry, so skipped entries cost no
        // setup.
        if (!state.HaveBatch || state.Batch != op->BatchId)
            SetupBatch(state, e, baseDefines, shadowPass);
        DrawOp(state, e);
        // SetBlending returns early for opaque operations, so blending left on by a translucent
        // one would otherwise reach them.
        if (!light)
            glDisable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    EndDrawing();
}
