// Test helpers for the model and animation readers: big-endian byte builders
// for animation and animated-mesh files; files on disk go in a temporary folder.
#pragma once
#include "core/GArchive.h"
#include "core/GMath.h"
#include "tests/TestFolder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Appends big-endian values and strings as the game's files hold them.
struct SBytes
{
    std::vector<unsigned char> data;

    SBytes& U32(uint32_t v)
    {
        for (int i = 3; i >= 0; i--)
            data.push_back((v >> (8 * i)) & 0xFF);
        return *this;
    }
    SBytes& F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return U32(v);
    }
    SBytes& Raw(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    SBytes& Str(const std::string& s) { return U32((uint32_t)s.size()).Raw(s); }
    SBytes& Byte(unsigned char b)
    {
        data.push_back(b);
        return *this;
    }
    size_t Size() const { return data.size(); }
};

// One key as the file stores it: time, then the rotation x, y, z, w.
struct SFileKey
{
    float t, x, y, z, w;
};

// The key of rotation q at time t.
inline SFileKey Key(float t, const Quat& q)
{
    return {t, q.x, q.y, q.z, q.w};
}

struct SFileTrack
{
    std::string bone;
    std::vector<SFileKey> keys;
};

inline SBytes AnimFileBytes(float length, const std::vector<SFileTrack>& tracks)
{
    SBytes b;
    b.Raw("ANFL").F32(length).U32((uint32_t)tracks.size());
    for (const SFileTrack& t : tracks)
    {
        b.Str(t.bone).U32((uint32_t)t.keys.size());
        for (const SFileKey& k : t.keys)
            b.F32(k.t).F32(k.x).F32(k.y).F32(k.z).F32(k.w);
    }
    return b;
}

// One vertex record of an animated-mesh file: 13 floats, 4 weights, 4 bone indices.
struct SFileVertex
{
    float f[13];
    float w[4];
    unsigned char b[4];
};

struct SFilePart
{
    std::string name;
    uint32_t base, first, count, triangles;
};

struct SFileBone
{
    std::string name, parent;
    float bind[16];
};

// A vertex at p weighted wholly to bone, its other floats distinct and recognisable.
inline SFileVertex FileVertex(float x, float y, float z, unsigned char bone)
{
    SFileVertex v = {{x, y, z, 0.25f, 0.75f, 0, 0, 1, 1, 0, 0, 1, 0.5f}, {1, 0, 0, 0}, {bone, 0, 0, 0}};
    return v;
}

// A bone whose bind matrix is the translation t.
inline SFileBone FileBone(const std::string& name, const std::string& parent, float x, float y, float z)
{
    SFileBone b = {name, parent, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    return b;
}

inline SBytes MeshFileBytes(const std::vector<SFileVertex>& vertices, const std::vector<uint32_t>& indices,
                            const std::vector<SFilePart>& parts, const std::vector<SFileBone>& bones)
{
    SBytes b;
    b.Raw("KVAM").U32((uint32_t)vertices.size());
    for (const SFileVertex& v : vertices)
    {
        for (float f : v.f)
            b.F32(f);
        for (float w : v.w)
            b.F32(w);
        for (unsigned char i : v.b)
            b.Byte(i);
    }
    b.U32((uint32_t)indices.size());
    for (uint32_t i : indices)
        b.U32(i);
    b.U32((uint32_t)parts.size());
    for (const SFilePart& p : parts)
        b.Str(p.name).U32(p.base).U32(p.first).U32(p.count).U32(p.triangles);
    b.U32((uint32_t)bones.size());
    for (const SFileBone& bone : bones)
    {
        b.Str(bone.name).Str(bone.parent);
        for (float f : bone.bind)
            b.F32(f);
    }
    return b;
}

inline GArray<u8> ToArray(const std::vector<unsigned char>& bytes)
{
    GArray<u8> out;
    out.Resize((u32)bytes.size());
    if (!bytes.empty())
        memcpy(out.data, bytes.data(), bytes.size());
    return out;
}
