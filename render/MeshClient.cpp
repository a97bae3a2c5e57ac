/*
 * The mesh render client: distance cull and level of detail, render
 * operations of its parts, shader parameters, blended matrices and bounds.
 *
 * Distances are measured from g_ViewOrigin to the world box; clients beyond
 * CLIENT_DRAW_DISTANCE are not drawn. Levels of detail step every 100 units.
 */
#include "render/GameRender.h"
#include "render/GameMesh.h"
#include "render/GameAnim.h"
#include "render/GameShader.h"
#include "render/Camera.h"

// Turns one placed mesh into the draw data, matrices and bounds its callers ask for. UpdateBounds
// writes WorldBox, and culling, detail level and depth key all derive from that box, so they are
// only as fresh as its last call. Drawing uses the transform blended between the previous and
// current state, while bounds and ray casts use the current one. For an animated mesh with a
// controller, UpdatePose comes before GetMatrices, which reads the controller's Pose.
#define MESH_VERTEX_STRIDE 52  // SMeshVertex
#define MESH_SKIN_STRIDE 20    // GSkinVertex

SMeshClient::SMeshClient()
    : Flags(0), Mesh(nullptr), AnimController(nullptr), WorldBox{{0, 0, 0}, {0, 0, 0}}, LocalBox{{0, 0, 0}, {0, 0, 0}}
{
    Type = CLIENT_TYPE_MESH;
    Scale = {1, 1, 1};
    // Equal scales keep a blend at 1 until one of them is changed.
    PrevScale = Scale;
}

float SMeshClient::ViewDistance() const
{
    return AABB_DistanceVector(g_ViewOrigin, WorldBox).Length();
}

u32 SMeshClient::GetPartCount(u32 flags) const
{
    if (!Mesh)
        return 0;
    // Outside the shadow pass a client that is too far still reports one part; GetRenderOp then
    // returns false for it.
    if (ViewDistance() > CLIENT_DRAW_DISTANCE)
        return (flags & RENDER_PASS_SHADOW) ? 0 : 1;
    return Mesh->GetPartCount();
}

bool SMeshClient::GetRenderOp(u32 flags, u32 part, SRenderOp* op) const
{
    G_ASSERT(Mesh && op);
    u32 id = part;
    G_ASSERT(id < Mesh->GetPartCount());
    float d = ViewDistance();
    float depth = d / g_Camera.Far;
    // Written as a negated test so that a NaN, such as 0 / 0, also becomes 0.
    if (!(depth >= 0.0f))
        depth = 0.0f;
    if (depth > 1.0f)
        depth = 1.0f;
    if (d > CLIENT_DRAW_DISTANCE)
        return false;
    // A distance of 250 gives level 2; distances past the last step keep the coarsest level.
    u32 lod = (u32)d / 100;
    if (lod > MESH_LOD_COUNT - 1)
        lod = MESH_LOD_COUNT - 1;

    const GMeshPart& p = Mesh->Parts[id];
    s32 first = (s32)p.BaseVertex;
    op->Flags = Flags;
    // Built from mesh and part alone, so clients that share a mesh give the same id for the same
    // part.
    op->BatchId = (uintptr_t)Mesh + id + 1;
    op->PS = p.PS;
    op->VS = p.VS;
    op->VertexBuffer = Mesh->Buffers[MESH_VERTEX_BUFFER];
    op->IndexBuffer = Mesh->Buffers[MESH_INDEX_BUFFER + lod];
    op->VertexStride = MESH_VERTEX_STRIDE;
    op->IndexCount = 3 * p.TriangleCount[lod];
    // Byte offsets start at the part's first vertex, so its index 0 means BaseVertex. With
    // BaseVertex 10, positions start at 520, Tex0 at 532, normals at 540 and Tex1 at 552.
    op->PosOffset = first * MESH_VERTEX_STRIDE;
    op->Tex0Offset = op->PosOffset + 12;
    op->NormalOffset = op->PosOffset + 20;
    op->Tex1Offset = op->PosOffset + 32;
    op->ColorOffset = -1;
    // IBOffset counts indices, and each takes 4 bytes.
    op->IndexOffset = (s32)(p.IBOffset[lod] * 4);
    op->Texture0 = p.Textures.Size() > 0 ? p.Textures[0].Texture : 0;
    op->Texture1 = p.Textures.Size() > 1 ? p.Textures[1].Texture : 0;
    // The clamp above keeps the key within 0 to 32767; a depth of 0.5 gives 16383.
    op->DepthKey = (u16)(depth * 32767.0f);
    if (Mesh->Animated)
    {
        op->SkinBuffer = Mesh->Buffers[MESH_SKIN_BUFFER];
        op->SkinStride = MESH_SKIN_STRIDE;
        op->WeightsOffset = first * MESH_SKIN_STRIDE;
        // The indices follow 16 bytes of weights in each skin record: BaseVertex 10 puts weights
        // at 200 and indices at 216.
        op->IndicesOffset = first * MESH_SKIN_STRIDE + 16;
    }
    else
    {
        op->SkinBuffer = 0;
        op->SkinStride = 0;
        op->WeightsOffset = -1;
        op->IndicesOffset = -1;
    }
    return true;
}

void SMeshClient::SetShaderParams(u32 part, u32 program) const
{
    G_ASSERT(Mesh && part < Mesh->GetPartCount());
    static const GString cameraPos("CameraPos");
    static const GString clipPlane("ClipPlane");
    static const GString focusPoint("FocusPoint");
    const GArray<GTextureSlot>& slots = Mesh->Parts[part].Textures;
    // Each sampler gets its slot number as texture unit, matching Texture0 and Texture1 of the
    // render operation. The program must be current, because the setters act on the current one.
    for (u32 i = 0; i < slots.Size(); i++)
        Shader_SetUniform1i(program, GString(slots[i].Name), (s32)i);
    Shader_SetUniform3fv(program, cameraPos, &g_Camera.Position.x);
    Shader_SetUniform4fv(program, clipPlane, &g_ClipPlane.x);
    Shader_SetUniform4fv(program, focusPoint, &g_FocusPoint.x);
    Shader_SetFogParams(program);
    Shader_SetLightParams(program);
}

AABB SMeshClient::GetAABB() const
{
    return WorldBox;
}

bool SMeshClient::RayCast(const Ray& ray, float* distance) const
{
    if (!Mesh)
        return false;
    Mat4 world;
    ComputeWorldMatrix(&world, false);
    float t = Mesh->RayIntersect(ray, world);
    // A negative result means a miss; distance is then left untouched.
    if (t < 0.0f)
        return false;
    if (distance)
        *distance = t;
    return true;
}

// The pose of an animated mesh drawn without a controller: identity rotations.
struct SRestPose
{
    Quat Bones[MESH_MAX_BONES];
    SRestPose()
    {
        for (Quat& q : Bones)
            q = {0, 0, 0, 1};
    }
};
static const SRestPose s_RestPose;

// Returns how many matrices were written: one world matrix for a mesh that is missing or not
// animated, otherwise one per bone. out needs room for up to CLIENT_MAX_MATRICES.
u32 SMeshClient::GetMatrices(Mat4* out) const
{
    Mat4 world;
    ComputeWorldMatrix(&world, true);
    if (!Mesh || !Mesh->Animated)
    {
        out[0] = world;
        return 1;
    }
    u32 bones = Mesh->Bones.Size();
    G_ASSERT(bones > 0 && bones <= CLIENT_MAX_MATRICES);
    const Quat* pose = s_RestPose.Bones;
    if (AnimController)
    {
        // The pose may hold more entries than the mesh has bones, but not fewer.
        G_ASSERT(AnimController->Pose.Size() >= bones);
        pose = AnimController->Pose.data;
    }
    Mesh->Bones[0].ComputeSkinMatrices(out, world, pose);
    return bones;
}

void SMeshClient::UpdatePose()
{
    if (AnimController)
        AnimController->ComputePose(Blend);
}

// With interpolate, Blend 0 gives the previous state and 1 the current one: x going from 2 to 6 at
// Blend 0.25 is drawn at 3.
void SMeshClient::ComputeWorldMatrix(Mat4* out, bool interpolate) const
{
    if (!interpolate)
    {
        *out = Mat4_ComposeTRS(Position, Scale, Rotation);
        return;
    }
    Vec3 p = Vec3_Lerp(PrevPosition, Position, Blend);
    Vec3 s = Vec3_Lerp(PrevScale, Scale, Blend);
    Quat q = Quat_Slerp(PrevRotation, Rotation, Blend);
    *out = Mat4_ComposeTRS(p, s, q);
}

// LocalBox starts as a zero box and is filled only by refreshCache, so the first call with
// useCachedBox needs both flags. Without useCachedBox the mesh computes the world box itself and
// LocalBox is not read.
void SMeshClient::UpdateBounds(bool useCachedBox, bool refreshCache)
{
    G_ASSERT(Mesh);
    if (refreshCache)
        Mesh->GetBounds(LocalBox);
    Mat4 world;
    ComputeWorldMatrix(&world, false);
    if (useCachedBox)
        AABB_Transform(LocalBox, world, WorldBox);
    else
        Mesh->GetTransformedBounds(world, WorldBox);
}
