/*
 * The terrain's collision shape over the height samples.
 */
#include "world/TerrainShape.h"
#include "core/Error.h"
#include "world/GameTerrain.h"

#include <algorithm>

// Presents the borrowed height samples to the physics library as triangles and corrects contact
// normals at their shared edges. processAllTriangles turns a query box into a range of cells and
// hands two triangles per cell to the callback, taking the corners from getVertex. clampEdgeNormal
// works back from such a triangle to grid positions, finds the face across the nearest edge and
// limits the normal to what both faces allow. It depends on the cell diagonal that
// processAllTriangles chooses, so the two have to change together.
static_assert(TERRAIN_SHAPE_PROXYTYPE == 24, "the terrain shape keeps the library's terrain type");

// Borrows heights, which must outlive the shape. The spacing divides by width rather than width -
// 1, as the drawn vertices do: 17 columns with ex = 17 lie 2 apart, from -17 to 15.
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
    // Heights span 0 to ez, so the box is centred half of ez above the origin.
    btScalar ez = m_localAabbMax.z();
    btVector3 halfExtents(m_localAabbMax.x(), m_localAabbMax.y(), ez / 2);
    btMatrix3x3 absBasis = transform.getBasis().absolute();
    btVector3 centre = transform.getOrigin() + btVector3(0, 0, ez / 2);
    // Each row of the absolute rotation, multiplied by the half extents, gives the half size of
    // the turned box along one world axis.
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

// Does no range check: x must lie in 0 to m_width - 1 and y in 0 to m_length - 1.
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
    // Clamping before rounding keeps far-off boxes within the range of int. setMax raises values
    // to the lower limit and setMin lowers them to the upper one.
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
            // The cell's two triangles as the terrain draws them, both counter-clockwise from above.
            btVector3 triangle[3];
            if (Terrain_CellSplitsFromOrigin(x, y, m_width))
            {
                getVertex(x, y + 1, triangle[0]);
                getVertex(x, y, triangle[1]);
                getVertex(x + 1, y + 1, triangle[2]);
                callback->processTriangle(triangle, x, y);
                getVertex(x + 1, y, triangle[0]);
                getVertex(x + 1, y + 1, triangle[1]);
                getVertex(x, y, triangle[2]);
                callback->processTriangle(triangle, x, y);
            }
            else
            {
                getVertex(x, y + 1, triangle[0]);
                getVertex(x, y, triangle[1]);
                getVertex(x + 1, y, triangle[2]);
                callback->processTriangle(triangle, x, y);
                getVertex(x + 1, y, triangle[0]);
                getVertex(x + 1, y + 1, triangle[1]);
                getVertex(x, y + 1, triangle[2]);
                callback->processTriangle(triangle, x, y);
            }
        }
    }
}

// The grid column and row of a local vertex.
static void GridOf(const btVector3& v, const btVector3& aabbMax, const btVector3& scaling, int* out)
{
    // Undoes getVertex; rounding absorbs the float error in the vertex.
    out[0] = RoundHalfAway((v.x() + aabbMax.x()) / scaling.x());
    out[1] = RoundHalfAway((v.y() + aabbMax.y()) / scaling.y());
}

// The third corner of the triangle across edge ab of triangle abc, grid coordinates: across a
// cell's diagonal it is the cell's fourth corner; across a cell side it is the corner of the
// next cell that its diagonal joins to a or b.
static void AcrossCorner(const int* a, const int* b, const int* c, int width, int* out)
{
    if (a[0] != b[0] && a[1] != b[1])
    {
        out[0] = a[0] + b[0] - c[0];
        out[1] = a[1] + b[1] - c[1];
        return;
    }
    int o[2] = {0, 0};  // one step away from c, across the edge
    int axis = a[0] == b[0] ? 0 : 1;
    o[axis] = a[axis] > c[axis] ? 1 : -1;
    int a2[2] = {a[0] + o[0], a[1] + o[1]}, b2[2] = {b[0] + o[0], b[1] + o[1]};
    int cx = std::min(std::min(a[0], b[0]), std::min(a2[0], b2[0]));
    int cy = std::min(std::min(a[1], b[1]), std::min(a2[1], b2[1]));
    // a and b2 are opposite corners of the next cell: its diagonal joins them when they lie
    // on the diagonal it is split along.
    bool aB2FromOrigin = (a[0] - cx) == (a[1] - cy);
    bool joinsAB2 = aB2FromOrigin == Terrain_CellSplitsFromOrigin(cx, cy, width);
    const int* third = joinsAB2 ? b2 : a2;
    out[0] = third[0];
    out[1] = third[1];
}

// The flip makes the result independent of the corner order, which clampEdgeNormal needs because
// a, b and the corner across the edge run the other way round.
static btVector3 UpwardNormal(const btVector3& a, const btVector3& b, const btVector3& c)
{
    btVector3 n = (b - a).cross(c - a);
    if (n.z() < 0)
        n = -n;
    return n.normalized();
}

bool btCustomHeightfieldTerrainShape::clampEdgeNormal(const btVector3* triangle, const btVector3& point,
                                                      btVector3& normal) const
{
    btVector3 faceNormal = UpwardNormal(triangle[0], triangle[1], triangle[2]);
    if (normal.dot(faceNormal) < -0.1f)
        return false;  // from below the surface
    btScalar nearest = btMin(m_localScaling.x(), m_localScaling.y()) * 0.05f;

    // An inner grid vertex: the face's own normal is one the surface has there.
    for (int i = 0; i < 3; i++)
    {
        if ((point - triangle[i]).length() >= nearest)
            continue;
        int g[2];
        GridOf(triangle[i], m_localAabbMax, m_localScaling, g);
        if (g[0] <= 0 || g[1] <= 0 || g[0] >= m_width - 1 || g[1] >= m_length - 1)
            break;  // on the border: its inner edges are mended below
        if ((normal - faceNormal).length2() < 1e-8f)
            return false;
        normal = faceNormal;
        return true;
    }

    // The nearest inner edge and the third corner of the triangle across it.
    int edge = -1;
    int across[2];
    for (int i = 0; i < 3; i++)
    {
        const btVector3& a = triangle[i];
        btVector3 ab = triangle[(i + 1) % 3] - a;
        btScalar t = btClamped((point - a).dot(ab) / ab.length2(), btScalar(0), btScalar(1));
        btScalar distance = (a + ab * t - point).length();
        if (distance >= nearest)
            continue;
        int ga[2], gb[2], gc[2];
        GridOf(a, m_localAabbMax, m_localScaling, ga);
        GridOf(triangle[(i + 1) % 3], m_localAabbMax, m_localScaling, gb);
        GridOf(triangle[(i + 2) % 3], m_localAabbMax, m_localScaling, gc);
        int o[2];
        AcrossCorner(ga, gb, gc, m_width, o);
        int ox = o[0], oy = o[1];
        if (ox < 0 || oy < 0 || ox >= m_width || oy >= m_length)
            continue;  // the grid's border: a real edge
        nearest = distance;
        edge = i;
        across[0] = ox;
        across[1] = oy;
    }
    if (edge < 0)
        return false;
    const btVector3& a = triangle[edge];
    const btVector3& b = triangle[(edge + 1) % 3];
    const btVector3& c = triangle[(edge + 2) % 3];
    btVector3 other;
    getVertex(across[0], across[1], other);
    btVector3 otherNormal = UpwardNormal(a, b, other);

    // The surface's normals at an edge lie across it: angles about the edge,
    // from the face normal towards the outside of the face, 0 up to the
    // ridge's angle. Any slant along the edge is dropped.
    btVector3 outward = (b - a).cross(faceNormal).normalized();
    if (outward.dot(c - a) > 0)
        outward = -outward;
    btScalar ridge = btAtan2(otherNormal.dot(outward), otherNormal.dot(faceNormal));
    btScalar angle = btAtan2(normal.dot(outward), normal.dot(faceNormal));
    angle = btClamped(angle, btScalar(0), btMax(ridge, btScalar(0)));
    btVector3 mended = faceNormal * btCos(angle) + outward * btSin(angle);
    if ((normal - mended).length2() < 1e-8f)
        return false;
    normal = mended;
    return true;
}
