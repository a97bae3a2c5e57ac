/*
 * A rock for the editor's mesh placement: a squashed and dented icosphere
 * about 24 units across with its base a little below the origin, and its grey
 * texture. The model is a Stanford PLY (faces counter-clockwise seen from
 * outside) holding each corner once, with one normal and one pair of texture
 * coordinates: the import keeps that sharing, and the levels of detail need it,
 * since collapsing an edge moves only the triangles that hold its very vertex.
 */
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

const int kTextureSize = 128;
const float kRadius = 12.0f;

struct SFace
{
    int a, b, c;
};

// The twelve corners and twenty faces of an icosahedron, counter-clockwise seen from outside.
void Icosahedron(std::vector<Vec3>& points, std::vector<SFace>& faces)
{
    const float t = (1.0f + sqrtf(5.0f)) / 2.0f;
    const Vec3 corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const Vec3& c : corners)
        points.push_back(Vec3_Normalized(c));
    faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
             {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
}

// Splits every face in four, the new points pushed out onto the unit sphere.
void Subdivide(std::vector<Vec3>& points, std::vector<SFace>& faces)
{
    std::map<std::pair<int, int>, int> middles;
    auto middle = [&](int i, int j) {
        std::pair<int, int> key(std::min(i, j), std::max(i, j));
        auto hit = middles.find(key);
        if (hit != middles.end())
            return hit->second;
        points.push_back(Vec3_Normalized((points[i] + points[j]) * 0.5f));
        middles[key] = (int)points.size() - 1;
        return (int)points.size() - 1;
    };
    std::vector<SFace> out;
    for (const SFace& f : faces)
    {
        int ab = middle(f.a, f.b), bc = middle(f.b, f.c), ca = middle(f.c, f.a);
        out.insert(out.end(), {{f.a, ab, ca}, {f.b, bc, ab}, {f.c, ca, bc}, {ab, bc, ca}});
    }
    faces = out;
}

// Each point moved in or out by broad lumps over the sphere and a little by a fixed hash of its
// index, the whole squashed to 0.6 in height.
void Shape(std::vector<Vec3>& points)
{
    for (size_t i = 0; i < points.size(); i++)
    {
        const Vec3& d = points[i];
        uint32_t h = (uint32_t)i * 2654435761u;
        h ^= h >> 15;
        float lumps = 0.09f * sinf(3.1f * d.x + 1.3f) * cosf(2.7f * d.y - 0.4f) + 0.06f * sinf(4.3f * d.z + 2.1f * d.x);
        float dent = 1.0f + lumps + 0.25f * ((float)(h & 0xFFFF) / 65535.0f - 0.5f);
        Vec3 p = d * (kRadius * dent);
        p.z = p.z * 0.6f + 0.45f * kRadius;
        points[i] = p;
    }
}

// Each point's normal: the area-weighted mean of the normals of the faces around it.
std::vector<Vec3> Normals(const std::vector<Vec3>& points, const std::vector<SFace>& faces)
{
    std::vector<Vec3> normals(points.size(), Vec3{0, 0, 0});
    for (const SFace& f : faces)
    {
        Vec3 n = Vec3_Cross(points[f.b] - points[f.a], points[f.c] - points[f.a]);
        for (int k : {f.a, f.b, f.c})
            normals[k] = normals[k] + n;
    }
    for (Vec3& n : normals)
        n = Vec3_Normalized(n);
    return normals;
}

std::string Ply()
{
    std::vector<Vec3> points;
    std::vector<SFace> faces;
    Icosahedron(points, faces);
    Subdivide(points, faces);
    Subdivide(points, faces);
    Shape(points);
    std::vector<Vec3> normals = Normals(points, faces);
    char line[128];
    std::string out = "ply\nformat ascii 1.0\ncomment Rock: dented boulder\n";
    snprintf(line, sizeof(line), "element vertex %d\n", (int)points.size());
    out += line;
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz", "s", "t"})
        out += std::string("property float ") + name + "\n";
    snprintf(line, sizeof(line), "element face %d\n", (int)faces.size());
    out += line;
    out += "property list uchar int vertex_indices\nend_header\n";
    // One projection for the whole rock, slanted so that no side takes the texture edge-on.
    for (size_t i = 0; i < points.size(); i++)
    {
        const Vec3& p = points[i];
        const Vec3& n = normals[i];
        float u = (p.x + 0.3f * p.z) / (2.0f * kRadius) + 0.5f;
        float v = (p.y + 0.3f * p.z) / (2.0f * kRadius) + 0.5f;
        snprintf(line, sizeof(line), "%.5f %.5f %.5f %.5f %.5f %.5f %.5f %.5f\n", p.x, p.y, p.z, n.x, n.y, n.z, u,
                 v);
        out += line;
    }
    for (const SFace& f : faces)
    {
        snprintf(line, sizeof(line), "3 %d %d %d\n", f.a, f.b, f.c);
        out += line;
    }
    return out;
}

std::vector<unsigned char> RockTexture()
{
    std::vector<unsigned char> rgba((size_t)kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; y++)
        for (int x = 0; x < kTextureSize; x++)
        {
            float u = (float)x / kTextureSize, v = (float)y / kTextureSize;
            float g = 0.35f + 0.25f * MD_TileNoise(u, v, 8, 8, 3) + 0.15f * MD_TileNoise(u, v, 32, 32, 4) +
                      0.08f * MD_TileNoise(u, v, 64, 64, 5);
            unsigned char* p = &rgba[((size_t)y * kTextureSize + x) * 4];
            p[0] = MD_Byte(g * 1.02f);
            p[1] = MD_Byte(g);
            p[2] = MD_Byte(g * 0.95f);
            p[3] = 255;
        }
    return rgba;
}

}  // namespace

void MD_WriteRock(const std::string& dataDir)
{
    std::string ply = Ply();
    MD_WriteFile(dataDir, "Models/Rock.ply", std::vector<unsigned char>(ply.begin(), ply.end()));
    MD_WriteFile(dataDir, "Textures/Models/Rock.png", MD_EncodePng(kTextureSize, kTextureSize, RockTexture()));
}
