/*
 * The render-client base: the index's bookkeeping and the transform with its
 * previous-step copy.
 */
#include "render/GameRender.h"

// Moves and stores a renderable's transform as pairs of current and previous values. The setters
// write both halves, so a placed object shows no motion between steps, while StorePrevTransform
// only brings the previous half level with the current one.
Vec3 g_ViewOrigin = {0, 0, 0};

SSpatialClient::SSpatialClient()
    : Type(0), QueryStamp(0), Box{{0, 0, 0}, {0, 0, 0}}, CellMin{0, 0, 0}, CellMax{0, 0, 0}, InGrid(0)
{
}

// The mesh stamp starts at all ones because the query counter starts at 0, and equal stamps would
// mark a new client as already examined.
IRenderable::IRenderable()
    : Blend(0.0f),
      MeshQueryStamp(~(u64)0),
      PrevPosition{0, 0, 0},
      Position{0, 0, 0},
      PrevRotation{0, 0, 0, 1},
      Rotation{0, 0, 0, 1},
      PrevScale{0, 0, 0},
      Scale{0, 0, 0}
{
}

Vec3 IRenderable::GetPosition() const
{
    return Position;
}

void IRenderable::SetPosition(const Vec3& p)
{
    Position = p;
    PrevPosition = p;
}

Quat IRenderable::GetRotation() const
{
    return Rotation;
}

void IRenderable::SetRotation(const Quat& q)
{
    Rotation = q;
    PrevRotation = q;
}

Vec3 IRenderable::GetScale() const
{
    return Scale;
}

void IRenderable::SetScale(const Vec3& s)
{
    Scale = s;
    PrevScale = s;
}

void IRenderable::UpdatePose() {}

void IRenderable::StorePrevTransform()
{
    PrevPosition = Position;
    PrevRotation = Rotation;
    PrevScale = Scale;
}

ILightClient::ILightClient() : LightQueryStamp(~(u64)0)
{
    Type = CLIENT_TYPE_LIGHT;
}
