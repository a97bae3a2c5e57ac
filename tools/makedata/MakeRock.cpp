/*
 * A rock for the editor's mesh placement: a faceted, squashed and dented
 * icosphere about 24 units across with its base a little below the origin,
 * written as a Wavefront OBJ (faces counter-clockwise seen from outside,
 * texture coordinates and one normal per face), and its grey texture.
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

// Each point moved in or out by a fixed hash of its index, the whole squashed to 0.6 in height.
void Shape(std::vector<Vec3>& points)
{
    for (size_t i = 0; i < points.size(); i++)
    {
        uint32_t h = (uint32_t)i * 2654435761u;
        h ^= h >> 15;
        float dent = 0.8f + 0.35f * (float)(h & 0xFFFF) / 65535.0f;
        Vec3 p = points[i] * (kRadius * dent);
        p.z = p.z * 0.6f + 0.45f * kRadius;
        points[i] = p;
    }
}

std::string Obj()
{
    std::vector<Vec3> points;
    std::vector<SFace> faces;
    Icosahedron(points, faces);
    Subdivide(points, faces);
    Subdivide(points, faces);
    Shape(points);
    std::string out = "# Rock: faceted boulder\n";
    char line[128];
    for (const Vec3& p : points)
    {
        snprintf(line, sizeof(line), "v %.5f %.5f %.5f\n", p.x, p.y, p.z);
        out += line;
    }
    // Texture coordinates project each face along z when it faces up or down, else along its
    // larger horizontal axis; one set per corner.
    for (const SFace& f : faces)
    {
        Vec3 n = Vec3_Normalized(Vec3_Cross(points[f.b] - points[f.a], points[f.c] - points[f.a]));
        bool flat = fabsf(n.z) > 0.5f;
        for (int k : {f.a, f.b, f.c})
        {
            const Vec3& p = points[k];
            float u = !flat && fabsf(n.x) > fabsf(n.y) ? p.y : p.x;
            float v = flat ? p.y : p.z;
            snprintf(line, sizeof(line), "vt %.5f %.5f\n", u / (2.0f * kRadius) + 0.5f, v / (2.0f * kRadius) + 0.5f);
            out += line;
        }
        snprintf(line, sizeof(line), "vn %.5f %.5f %.5f\n", n.x, n.y, n.z);
        out += line;
    }
    for (size_t i = 0; i < faces.size(); i++)
    {
        const SFace& f = faces[i];
        int t = (int)i * 3 + 1, n = (int)i + 1;
        snprintf(line, sizeof(line), "f %d/%d/%d %d/%d/%d %d/%d/%d\n", f.a + 1, t, n, f.b + 1, t + 1, n, f.c + 1,
                 t + 2, n);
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
    std::string obj = Obj();
    MD_WriteFile(dataDir, "Models/Rock.obj", std::vector<unsigned char>(obj.begin(), obj.end()));
    MD_WriteFile(dataDir, "Textures/Models/Rock.png", MD_EncodePng(kTextureSize, kTextureSize, RockTexture()));
}
