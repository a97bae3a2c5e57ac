/*
 * The terrain's collision shape over the height samples.
 */
#include "world/TerrainShape.h"
#include "core/Error.h"

static_assert(TERRAIN_SHAPE_PROXYTYPE == 24, "the terrain shape keeps the library's terrain type");

btCustomHeightfieldTerrainShape::btCustomHeightfieldTerrainShape(int width, int length, const float* heights,
                                                                 const btVector3& extents)
    : m_localAabbMin(-extents.x(), -extents.y(), 0),
      m_localAabbMax(extents.x(), extents.y(), extents.z()),
      m_width(width),
      m_length(length),
      m_widthMax((btScalar)(width - 1)),
      m_lengthMax((btScalar)(length - 1)),
      m_heights(heights),
      m_localScaling(2 * extents.x() / width, 2 * extents.y() / length, 1)
{
    G_ASSERT(width > 0 && length > 0 && heights);
    m_shapeType = TERRAIN_SHAPE_PROXYTYPE;
}

void btCustomHeightfieldTerrainShape::getAabb(const btTransform& transform, btVector3& aabbMin,
                                              btVector3& aabbMax) const
{
    btScalar ez = m_localAabbMax.z();
    btVector3 halfExtents(m_localAabbMax.x(), m_localAabbMax.y(), ez / 2);
    btMatrix3x3 absBasis = transform.getBasis().absolute();
    btVector3 centre = transform.getOrigin() + btVector3(0, 0, ez / 2);
    btVector3 extent = halfExtents.dot3(absBasis[0], absBasis[1], absBasis[2]);
    btScalar margin = getMargin();
    extent += btVector3(margin, margin, margin);
    aabbMin = centre - extent;
    aabbMax = centre + extent;
}

void btCustomHeightfieldTerrainShape::setLocalScaling(const btVector3& scaling)
{
}

const btVector3& btCustomHeightfieldTerrainShape::getLocalScaling() const
{
    return m_localScaling;
}

void btCustomHeightfieldTerrainShape::calculateLocalInertia(btScalar mass, btVector3& inertia) const
{
    inertia.setValue(0, 0, 0);
}

const char* btCustomHeightfieldTerrainShape::getName() const
{
    return "C_HEIGHTFIELD";
}

btScalar btCustomHeightfieldTerrainShape::getRawHeightFieldValue(int x, int y) const
{
    return m_heights[y * m_width + x];
}

void btCustomHeightfieldTerrainShape::getVertex(int x, int y, btVector3& vertex) const
{
    vertex.setValue(((btScalar)x / m_width - 0.5f) * 2 * m_localAabbMax.x(),
                    ((btScalar)y / m_length - 0.5f) * 2 * m_localAabbMax.y(),
                    m_localAabbMax.z() * getRawHeightFieldValue(x, y));
}

static int RoundHalfAway(btScalar v)
{
    return v >= 0 ? (int)(v + 0.5f) : (int)(v - 0.5f);
}

void btCustomHeightfieldTerrainShape::quantizeWithClamp(int* out, const btVector3& point) const
{
    btVector3 clamped = point;
    clamped.setMax(btVector3(0, 0, 0));
    clamped.setMin(btVector3(m_widthMax, m_lengthMax, 1));
    out[0] = RoundHalfAway(clamped.x());
    out[1] = RoundHalfAway(clamped.y());
    out[2] = RoundHalfAway(clamped.z());
}

void btCustomHeightfieldTerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                                          const btVector3& aabbMax) const
{
    btScalar ex = m_localAabbMax.x();
    btScalar ey = m_localAabbMax.y();
    btVector3 gridMin((aabbMin.x() + ex) / m_localScaling.x(), (aabbMin.y() + ey) / m_localScaling.y(), aabbMin.z());
    btVector3 gridMax((aabbMax.x() + ex) / m_localScaling.x(), (aabbMax.y() + ey) / m_localScaling.y(), aabbMax.z());
    int lo[3];
    int hi[3];
    quantizeWithClamp(lo, gridMin);
    quantizeWithClamp(hi, gridMax);
    int startX = btMax(lo[0] - 1, 0);
    int endX = btMin(hi[0] + 1, m_width - 1);
    int startY = btMax(lo[1] - 1, 0);
    int endY = btMin(hi[1] + 1, m_length - 1);
    for (int y = startY; y < endY; y++)
    {
        for (int x = startX; x < endX; x++)
        {
            btVector3 triangle[3];
            getVertex(x, y + 1, triangle[0]);
            getVertex(x, y, triangle[1]);
            getVertex(x + 1, y + 1, triangle[2]);
            callback->processTriangle(triangle, x, y);
            getVertex(x + 1, y, triangle[0]);
            getVertex(x + 1, y + 1, triangle[1]);
            getVertex(x, y, triangle[2]);
            callback->processTriangle(triangle, x, y);
        }
    }
}
