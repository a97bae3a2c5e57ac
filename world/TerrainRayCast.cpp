// Ray casts against the terrain's grid: one cell, and the walk over the cells under a ray.
#include "world/GameTerrain.h"

#include <cfloat>
#include <cmath>

// Returns the hit's distance along the ray, or -1 for a miss, -2 for a hit beyond maxDist and -3
// for a cell off the grid.
float CTerrain::RayCastCell(const Ray& ray, float maxDist, int x, int y) const
{
    if (x < 0 || y < 0 || x >= (int)Width - 1 || y >= (int)Height - 1)
        return -3;
    Vec3 p00 = GetVertexPos(x, y), p10 = GetVertexPos(x + 1, y);
    Vec3 p11 = GetVertexPos(x + 1, y + 1), p01 = GetVertexPos(x, y + 1);
    // The cell's two drawn triangles; a hit behind the origin is no hit.
    float t;
    bool hit;
    // The diagonal comes from the same test the collision shape uses, so both see the same
    // surface.
    if (Terrain_CellSplitsFromOrigin(x, y, (int)Width))
        hit = (Ray_Triangle(p00, p10, p11, ray, &t) && t >= 0) || (Ray_Triangle(p11, p01, p00, ray, &t) && t >= 0);
    else
        hit = (Ray_Triangle(p00, p10, p01, ray, &t) && t >= 0) || (Ray_Triangle(p10, p11, p01, ray, &t) && t >= 0);
    if (!hit)
        return -1;
    return t > maxDist ? -2 : t;
}

float CTerrain::RayCast(const Ray& ray, float maxDist) const
{
    if (heights.Size() == 0)
        return -1;
    Vec3 end = ray.origin + ray.dir * maxDist;
    // Maps the terrain's span to 0..1, with its position at 0.5. On a grid 17 wide that is 8.5, so
    // cell 8.
    float uS = (ray.origin.x - position.x) / extents.x * 0.5f + 0.5f;
    float vS = (ray.origin.y - position.y) / extents.y * 0.5f + 0.5f;
    float uE = (end.x - position.x) / extents.x * 0.5f + 0.5f;
    float vE = (end.y - position.y) / extents.y * 0.5f + 0.5f;
    float w = (float)Width, h = (float)Height;
    // Cells far off the grid are clamped before the conversion so that it stays defined.
    auto cell = [](float c) { return (int)floorf(fminf(fmaxf(c, -2.0f), 1e7f)); };
    int xS = cell(uS * w), yS = cell(vS * h), xE = cell(uE * w), yE = cell(vE * h);

    float t = RayCastCell(ray, maxDist, xS, yS);
    if ((xS == xE && yS == yE) || t >= 0 || t <= -2)
        return t;

    float dx = uE - uS, dy = vE - vS;
    // The start and end cells differ here, so the length is not zero.
    float len = sqrtf(dx * dx + dy * dy);
    dx /= len;
    dy /= len;
    int stepX = uS < uE ? 1 : -1, stepY = vS < vE ? 1 : -1;
    // The way to the first cell border on each axis: from 8.25 with dx = 0.6 it is (9 - 8.25) /
    // 0.6 = 1.25. An axis without movement gets FLT_MAX, so the other is always stepped.
    float tMaxX = dx == 0 ? FLT_MAX : ((float)(xS + (uE > uS ? 1 : 0)) - uS * w) / dx;
    float tMaxY = dy == 0 ? FLT_MAX : ((float)(yS + (vE > vS ? 1 : 0)) - vS * h) / dy;
    float tDeltaX = dx == 0 ? 0 : 1.0f / fabsf(dx), tDeltaY = dy == 0 ? 0 : 1.0f / fabsf(dy);
    int x = xS, y = yS;
    for (;;)
    {
        if (tMaxY <= tMaxX)
        {
            y += stepY;
            tMaxY += tDeltaY;
            if (y >= (int)Height - 1 || y < 0)
                return -1;
        }
        else
        {
            x += stepX;
            tMaxX += tDeltaX;
            if (x >= (int)Width - 1 || x < 0)
                return -1;
        }
        t = RayCastCell(ray, maxDist, x, y);
        if (t >= 0 || t <= -2)
            return t;
        // The end cell is tested before the walk stops. If it lies off the grid, the border checks
        // end the walk instead.
        if (x == xE && y == yE)
            return -1;
    }
}
