/*
 * btCustomHeightfieldTerrainShape: the terrain's concave collision shape.
 *
 * It reads the terrain's height samples in place (never copies or frees them;
 * the terrain keeps them alive while the shape exists) and offers the physics
 * library exactly the triangles the terrain draws. Lengths are physics units;
 * the local origin is the terrain's centre, heights 0..1 span 0..ez.
 * The library's edge contacts against single triangles tilt the normal at
 * inner edges; the physics layer turns them back with clampEdgeNormal.
 */
#pragma once
#include <btBulletCollisionCommon.h>

class btCustomHeightfieldTerrainShape : public btConcaveShape
{
public:
    // width x length samples, row-major (y * width + x), extents (ex, ey, ez).
    btCustomHeightfieldTerrainShape(int width, int length, const float* heights, const btVector3& extents);

    void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override;
    // The scaling is fixed by the grid; this does nothing.
    void setLocalScaling(const btVector3& scaling) override;
    const btVector3& getLocalScaling() const override;
    // The inertia is zero for any mass.
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    const char* getName() const override;
    // Two triangles per grid cell in the box (local space), widened by one cell.
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;

    // The height sample of column x, row y (0..1).
    virtual btScalar getRawHeightFieldValue(int x, int y) const;

    // The grid vertex of column x, row y in local space.
    void getVertex(int x, int y, btVector3& vertex) const;
    // The grid-space point clamped to the grid and rounded half away from zero.
    void quantizeWithClamp(int* out, const btVector3& point) const;

    // Keeps a contact on an inner edge of the grid from pushing sideways.
    // triangle is one of the shape's triangles, point the contact on it and
    // normal the outward contact normal, all in local space. Near an inner
    // edge the normal is turned about the edge into the normals the surface
    // has there: the triangle's own when the edge is flat or a hollow, the fan
    // between both faces when it is a ridge. True when the normal was turned.
    bool clampEdgeNormal(const btVector3* triangle, const btVector3& point, btVector3& normal) const;

private:
    btVector3 m_localAabbMin;  // (-ex, -ey, 0)
    btVector3 m_localAabbMax;  // (ex, ey, ez)
    int m_width;               // samples per row
    int m_length;              // rows
    btScalar m_widthMax;       // largest column, width - 1
    btScalar m_lengthMax;      // largest row, length - 1
    const float* m_heights;    // the samples, borrowed
    btVector3 m_localScaling;  // grid spacing (2 ex / width, 2 ey / length, 1)
};
