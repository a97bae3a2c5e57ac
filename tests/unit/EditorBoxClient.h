// A render client that is a box of half extents Half under its transform, for the editor tests.
#pragma once
#include "render/GameRender.h"

#include <cmath>

// Has no parts to draw; it supplies only a transform, a bounding box and a ray test.
struct EditorBoxClient : IRenderable
{
    Vec3 Half;  // half extents before scaling

    EditorBoxClient(const Vec3& at, const Vec3& half) : Half(half)
    {
        Type = CLIENT_TYPE_MESH;
        SetPosition(at);
        SetScale({1, 1, 1});
        SetRotation({0, 0, 0, 1});
        // Must follow the setters, because GetAABB reads the transform they store.
        Box = GetAABB();
    }
    u32 GetPartCount(u32) const override { return 0; }
    bool GetRenderOp(u32, u32, SRenderOp*) const override { return false; }
    void SetShaderParams(u32, u32) const override {}
    AABB GetAABB() const override
    {
        AABB local{-Half, Half}, out;
        AABB_Transform(local, Mat4_ComposeTRS(Position, Scale, Rotation), out);
        return out;
    }
    // Slab test against the current box.
    bool RayCast(const Ray& ray, float* distance) const override
    {
        AABB b = GetAABB();
        // The stretch of the ray inside the slabs seen so far, narrowed by each axis.
        float lo = -1e30f, hi = 1e30f;
        const float* o = &ray.origin.x;
        const float* d = &ray.dir.x;
        const float* mn = &b.min.x;
        const float* mx = &b.max.x;
        for (int k = 0; k < 3; k++)
        {
            // A ray parallel to the slab never crosses its planes, so it misses unless it starts
            // between them; this also avoids dividing by zero.
            if (fabsf(d[k]) < 1e-8f)
            {
                if (o[k] < mn[k] || o[k] > mx[k])
                    return false;
                continue;
            }
            // A negative direction meets the max plane first, hence the fminf and fmaxf below.
            float t0 = (mn[k] - o[k]) / d[k], t1 = (mx[k] - o[k]) / d[k];
            lo = fmaxf(lo, fminf(t0, t1));
            hi = fminf(hi, fmaxf(t0, t1));
        }
        if (hi < lo || hi < 0.0f)
            return false;
        // From inside the box lo is negative and the distance is 0.
        if (distance)
            *distance = lo > 0.0f ? lo : 0.0f;
        return true;
    }
    u32 GetMatrices(Mat4*) const override { return 0; }
};
