/*
 * The rider: a skinned figure on a board holding a sword, about 12 units tall,
 * +Z up, facing -Y, origin at the board's bottom; its texture atlas; and its
 * five animations. Bind matrices are pure translations to the joints, so a
 * key turns a bone about axes parallel to the model's. The engine's
 * Mat4_FromQuat turns by the conjugate of a quaternion, so a key that turns
 * by angle a about axis n is stored as (-n sin(a/2), cos(a/2)).
 *
 * Part 0 "Body" holds the figure and the board (the physics hull is made
 * from its points); part 1 "Sword" is weighted to the right hand. Triangles
 * are written clockwise seen from outside, the engine's front faces.
 */
#include "core/GArchive.h"
#include "core/Quat.h"
#include "render/GameMesh.h"
#include "tools/makedata/MakeData.h"
#include "tools/makedata/ModelData.h"

#include <cmath>

namespace {


enum EBone
{
    BONE_HIPS, BONE_SPINE, BONE_CHEST, BONE_NECK, BONE_HEAD,
    BONE_SHOULDER_L, BONE_UPPER_ARM_L, BONE_FOREARM_L, BONE_HAND_L,
    BONE_SHOULDER_R, BONE_UPPER_ARM_R, BONE_FOREARM_R, BONE_HAND_R,
    BONE_THIGH_L, BONE_SHIN_L, BONE_FOOT_L,
    BONE_THIGH_R, BONE_SHIN_R, BONE_FOOT_R,
    BONE_COUNT
};

struct SBone
{
    const char* name;
    int parent;  // earlier bone, -1 for the root
    Vec3 joint;  // bind position in model space
};

// Left is +X (the rider faces -Y); knees and hands a little forward.
const SBone kBones[BONE_COUNT] = {
    {"Hips", -1, {0.0f, 0.0f, 6.0f}},
    {"Spine", BONE_HIPS, {0.0f, 0.1f, 6.9f}},
    {"Chest", BONE_SPINE, {0.0f, 0.1f, 8.2f}},
    {"Neck", BONE_CHEST, {0.0f, 0.05f, 9.6f}},
    {"Head", BONE_NECK, {0.0f, 0.0f, 10.2f}},
    {"ShoulderL", BONE_CHEST, {0.5f, 0.1f, 9.2f}},
    {"UpperArmL", BONE_SHOULDER_L, {1.45f, 0.1f, 9.2f}},
    {"ForearmL", BONE_UPPER_ARM_L, {1.85f, 0.0f, 7.6f}},
    {"HandL", BONE_FOREARM_L, {2.05f, -0.5f, 6.2f}},
    {"ShoulderR", BONE_CHEST, {-0.5f, 0.1f, 9.2f}},
    {"UpperArmR", BONE_SHOULDER_R, {-1.45f, 0.1f, 9.2f}},
    {"ForearmR", BONE_UPPER_ARM_R, {-1.85f, 0.0f, 7.6f}},
    {"HandR", BONE_FOREARM_R, {-2.05f, -0.5f, 6.2f}},
    {"ThighL", BONE_HIPS, {0.75f, 0.0f, 6.0f}},
    {"ShinL", BONE_THIGH_L, {0.9f, -0.55f, 3.5f}},
    {"FootL", BONE_SHIN_L, {1.0f, 0.0f, 1.0f}},
    {"ThighR", BONE_HIPS, {-0.75f, 0.0f, 6.0f}},
    {"ShinR", BONE_THIGH_R, {-0.9f, -0.55f, 3.5f}},
    {"FootR", BONE_SHIN_R, {-1.0f, 0.0f, 1.0f}},
};

// Rows of the texture atlas, one colour band each.
enum EBand
{
    BAND_JACKET, BAND_PANTS, BAND_SKIN, BAND_LEATHER, BAND_BOARD_TOP, BAND_BOARD_SIDE, BAND_BLADE, BAND_HILT,
    BAND_COUNT
};

const float kBandColours[BAND_COUNT][3] = {
    {0.70f, 0.12f, 0.10f},  // jacket
    {0.12f, 0.16f, 0.30f},  // pants
    {0.86f, 0.66f, 0.52f},  // skin
    {0.28f, 0.18f, 0.10f},  // boots and gloves
    {0.95f, 0.62f, 0.10f},  // board top
    {0.25f, 0.25f, 0.27f},  // board edge and base
    {0.78f, 0.80f, 0.84f},  // blade
    {0.50f, 0.36f, 0.12f},  // grip and guard
};

const int kTextureSize = 128;

// Texture coordinate inside band, with f and g in 0..1 across and along it.
void BandUV(EBand band, float f, float g, float& u, float& v)
{
    u = 0.05f + 0.9f * f;
    v = (band + 0.15f + 0.7f * g) / BAND_COUNT;
}

struct SVert
{
    Vec3 p, n;
    float u, v;
    unsigned char bone[2];
    float weight[2];
};

// Geometry of one part: vertices and counter-clockwise triangles (seen from outside).
struct SPartBuilder
{
    std::vector<SVert> verts;
    std::vector<uint32_t> tris;

    uint32_t Add(Vec3 p, Vec3 n, EBand band, float f, float g, int bone, int blend, float blendWeight)
    {
        SVert v;
        v.p = p;
        v.n = Vec3_Normalized(n);
        BandUV(band, f, g, v.u, v.v);
        v.bone[0] = (unsigned char)bone;
        v.bone[1] = (unsigned char)(blend >= 0 ? blend : 0);
        v.weight[0] = blend >= 0 ? 1.0f - blendWeight : 1.0f;
        v.weight[1] = blend >= 0 ? blendWeight : 0.0f;
        verts.push_back(v);
        return (uint32_t)verts.size() - 1;
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c)
    {
        tris.insert(tris.end(), {a, b, c});
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Tri(a, b, c);
        Tri(a, c, d);
    }

    // An axis-aligned box weighted to bone; sides in band, the top face in top.
    void Box(Vec3 c, Vec3 h, int bone, EBand band, EBand top)
    {
        const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int a = 0; a < 3; a++)
            for (int sign = -1; sign <= 1; sign += 2)
            {
                Vec3 n = axes[a] * (float)sign;
                Vec3 t1 = axes[(a + 1) % 3], t2 = axes[(a + 2) % 3];
                if (sign < 0)
                    t1 = t1 * -1.0f;
                // t1 x t2 = n, so the corners below run counter-clockwise seen from outside.
                float hn = a == 0 ? h.x : (a == 1 ? h.y : h.z);
                float h1 = a == 0 ? h.y : (a == 1 ? h.z : h.x);
                float h2 = a == 0 ? h.z : (a == 1 ? h.x : h.y);
                Vec3 centre = c + n * hn;
                EBand b = (a == 2 && sign > 0) ? top : band;
                uint32_t i[4];
                const float s1[4] = {-1, 1, 1, -1}, s2[4] = {-1, -1, 1, 1};
                for (int k = 0; k < 4; k++)
                {
                    Vec3 p = centre + (t1 * (s1[k] * h1) + t2 * (s2[k] * h2));
                    i[k] = Add(p, n, b, (s1[k] + 1) * 0.5f, (s2[k] + 1) * 0.5f, bone, -1, 0.0f);
                }
                Quad(i[0], i[1], i[2], i[3]);
            }
    }

    // A tapered tube from a to b with capped ends; across e2 the radius is scaled by flat.
    // The ring at a is blended half with blend (a parent bone) when blend >= 0.
    void Tube(Vec3 a, Vec3 b, float ra, float rb, int bone, int blend, EBand band, int slices = 10,
              float flat = 1.0f)
    {
        const int rings = 3;
        Vec3 axis = Vec3_Normalized(b - a);
        float length = sqrtf(Vec3_Dot(b - a, b - a));
        Vec3 e1 = MD_Perpendicular(axis), e2 = Vec3_Cross(axis, e1);
        uint32_t first = (uint32_t)verts.size();
        for (int r = 0; r <= rings; r++)
        {
            float f = (float)r / rings;
            Vec3 centre = a + (b - a) * f;
            float radius = ra + (rb - ra) * f;
            for (int s = 0; s <= slices; s++)
            {
                float angle = 2.0f * C_PI * s / slices;
                Vec3 d = e1 * cosf(angle) + e2 * (sinf(angle) * flat);
                Vec3 n = e1 * (cosf(angle) * flat) + e2 * sinf(angle) + axis * ((ra - rb) / length);
                Add(centre + d * radius, n, band, (float)s / slices, f, bone, r == 0 ? blend : -1,
                    0.5f);
            }
        }
        for (int r = 0; r < rings; r++)
            for (int s = 0; s < slices; s++)
            {
                uint32_t i0 = first + r * (slices + 1) + s, i1 = i0 + 1;
                uint32_t j0 = i0 + slices + 1, j1 = j0 + 1;
                Quad(i0, i1, j1, j0);
            }
        Cap(a, axis * -1.0f, e1, e2, ra, flat, slices, bone, blend, band);
        Cap(b, axis, e1, e2, rb, flat, slices, bone, -1, band);
    }

    // A disc at c facing n, rim points e1 cos + e2 sin (scaled by flat across e2).
    void Cap(Vec3 c, Vec3 n, Vec3 e1, Vec3 e2, float radius, float flat, int slices, int bone, int blend,
             EBand band)
    {
        uint32_t centre = Add(c, n, band, 0.5f, 0.5f, bone, blend, 0.5f);
        uint32_t first = (uint32_t)verts.size();
        for (int s = 0; s < slices; s++)
        {
            float angle = 2.0f * C_PI * s / slices;
            Vec3 d = e1 * cosf(angle) + e2 * (sinf(angle) * flat);
            Add(c + d * radius, n, band, 0.5f + 0.5f * cosf(angle), 0.5f + 0.5f * sinf(angle), bone,
                blend, 0.5f);
        }
        // e1 x e2 is the tube's axis: the rim runs counter-clockwise seen from the +axis side.
        bool alongAxis = Vec3_Dot(n, Vec3_Cross(e1, e2)) > 0.0f;
        for (int s = 0; s < slices; s++)
        {
            uint32_t p = first + s, q = first + (s + 1) % slices;
            if (alongAxis)
                Tri(centre, p, q);
            else
                Tri(centre, q, p);
        }
    }

    // An ellipsoid with radii r around c.
    void Ellipsoid(Vec3 c, Vec3 r, int bone, EBand band, int slices = 10, int stacks = 7)
    {
        uint32_t first = (uint32_t)verts.size();
        for (int i = 0; i <= stacks; i++)
        {
            float phi = C_PI * i / stacks;
            for (int j = 0; j <= slices; j++)
            {
                float theta = 2.0f * C_PI * j / slices;
                Vec3 unit = {sinf(phi) * cosf(theta), sinf(phi) * sinf(theta), cosf(phi)};
                Vec3 p = {c.x + r.x * unit.x, c.y + r.y * unit.y, c.z + r.z * unit.z};
                Vec3 n = {unit.x / r.x, unit.y / r.y, unit.z / r.z};
                Add(p, n, band, (float)j / slices, (float)i / stacks, bone, -1, 0.0f);
            }
        }
        for (int i = 0; i < stacks; i++)
            for (int j = 0; j < slices; j++)
            {
                uint32_t a = first + i * (slices + 1) + j, b = a + 1;
                uint32_t c0 = a + slices + 1, c1 = c0 + 1;
                if (i > 0)
                    Tri(a, c0, b);
                if (i < stacks - 1)
                    Tri(b, c0, c1);
            }
    }
};

Vec3 Joint(int bone)
{
    return kBones[bone].joint;
}

Vec3 Mirror(Vec3 p)
{
    return {-p.x, p.y, p.z};
}

void BuildBody(SPartBuilder& b)
{
    b.Box({0.0f, 0.0f, 0.15f}, {1.3f, 4.4f, 0.15f}, BONE_HIPS, BAND_BOARD_SIDE, BAND_BOARD_TOP);
    b.Box({0.0f, -4.75f, 0.3f}, {1.15f, 0.4f, 0.1f}, BONE_HIPS, BAND_BOARD_SIDE, BAND_BOARD_TOP);
    b.Box({0.0f, 4.75f, 0.3f}, {1.15f, 0.4f, 0.1f}, BONE_HIPS, BAND_BOARD_SIDE, BAND_BOARD_TOP);
    for (int side = 0; side < 2; side++)
    {
        int thigh = side ? BONE_THIGH_R : BONE_THIGH_L, shin = side ? BONE_SHIN_R : BONE_SHIN_L;
        int foot = side ? BONE_FOOT_R : BONE_FOOT_L;
        int shoulder = side ? BONE_SHOULDER_R : BONE_SHOULDER_L, upper = side ? BONE_UPPER_ARM_R : BONE_UPPER_ARM_L;
        int fore = side ? BONE_FOREARM_R : BONE_FOREARM_L, hand = side ? BONE_HAND_R : BONE_HAND_L;
        Vec3 boot = {1.0f, -0.3f, 0.65f};
        b.Box(side ? Mirror(boot) : boot, {0.45f, 0.8f, 0.35f}, foot, BAND_LEATHER, BAND_LEATHER);
        b.Tube(Joint(shin), Joint(foot), 0.45f, 0.36f, shin, thigh, BAND_PANTS);
        b.Tube(Joint(thigh), Joint(shin), 0.6f, 0.48f, thigh, BONE_HIPS, BAND_PANTS);
        b.Ellipsoid(Joint(upper), {0.45f, 0.45f, 0.45f}, upper, BAND_JACKET, 8, 6);
        b.Tube(Joint(upper), Joint(fore), 0.38f, 0.32f, upper, shoulder, BAND_JACKET);
        b.Tube(Joint(fore), Joint(hand), 0.32f, 0.27f, fore, upper, BAND_JACKET);
        Vec3 palm = Joint(hand) + Vec3{0.0f, -0.05f, -0.35f};
        b.Box(palm, {0.2f, 0.25f, 0.35f}, hand, BAND_LEATHER, BAND_LEATHER);
    }
    b.Ellipsoid({0.0f, 0.0f, 6.1f}, {1.15f, 0.7f, 0.6f}, BONE_HIPS, BAND_PANTS);
    b.Tube({0.0f, 0.1f, 6.5f}, Joint(BONE_CHEST), 0.95f, 1.05f, BONE_SPINE, BONE_HIPS, BAND_JACKET);
    b.Ellipsoid({0.0f, 0.1f, 8.7f}, {1.2f, 0.75f, 0.95f}, BONE_CHEST, BAND_JACKET);
    b.Tube({0.0f, 0.05f, 9.4f}, Joint(BONE_HEAD), 0.3f, 0.3f, BONE_NECK, BONE_CHEST, BAND_SKIN, 8);
    b.Ellipsoid({0.0f, 0.0f, 10.8f}, {0.62f, 0.7f, 0.8f}, BONE_HEAD, BAND_SKIN);
    b.Ellipsoid({0.0f, 0.05f, 11.2f}, {0.66f, 0.74f, 0.5f}, BONE_HEAD, BAND_JACKET);
}

// The blade points forward, a little up, from the right hand.
void BuildSword(SPartBuilder& b)
{
    Vec3 grip = Joint(BONE_HAND_R) + Vec3{0.0f, -0.05f, -0.35f};
    Vec3 d = Vec3_Normalized({0.0f, -1.0f, 0.15f});
    b.Tube(grip + d * -0.6f, grip + d * 0.5f, 0.12f, 0.12f, BONE_HAND_R, -1, BAND_HILT, 8);
    b.Box(grip + d * 0.55f, {0.55f, 0.12f, 0.12f}, BONE_HAND_R, BAND_HILT, BAND_HILT);
    b.Tube(grip + d * 0.65f, grip + d * 5.0f, 0.22f, 0.03f, BONE_HAND_R, -1, BAND_BLADE, 4,
           0.25f);
}

// The archive's 32-bit value and string forms, from values the writer does not change.
void Put32(FArchive& out, uint32_t value)
{
    FArchive::SerializeBE32(out, value);
}

void PutFloat(FArchive& out, float value)
{
    FArchive::SerializeBE32(out, value);
}

void PutString(FArchive& out, const char* text)
{
    GString s(text);
    FArchive::SerializeString(out, s);
}

void PutMagic(FArchive& out, const char* magic)
{
    char bytes[4] = {magic[0], magic[1], magic[2], magic[3]};
    FArchive::SerializeBytes(out, bytes, 4);
}

void WriteVertex(FArchive& out, const SVert& v)
{
    Vec3 t = MD_Perpendicular(v.n);
    SMeshVertex vertex = {{v.p.x, v.p.y, v.p.z}, {v.u, v.v}, {v.n.x, v.n.y, v.n.z}, {t.x, t.y, t.z}, 1.0f, 0.0f};
    GSkinVertex skin = {{v.weight[0], v.weight[1], 0.0f, 0.0f}, {v.bone[0], v.bone[1], 0, 0}};
    SMeshVertex::Serialize(out, vertex);
    GSkinVertex::Serialize(out, skin);
}

std::vector<unsigned char> RiderMesh()
{
    SPartBuilder parts[2];
    BuildBody(parts[0]);
    BuildSword(parts[1]);
    const char* names[2] = {"Body", "Sword"};
    GArray<u8> bytes;
    FByteWriter out(bytes);
    PutMagic(out, "KVAM");
    Put32(out, (uint32_t)(parts[0].verts.size() + parts[1].verts.size()));
    for (const SPartBuilder& p : parts)
        for (const SVert& v : p.verts)
            WriteVertex(out, v);
    Put32(out, (uint32_t)(parts[0].tris.size() + parts[1].tris.size()));
    // Clockwise seen from outside; indices relative to their part's first vertex.
    for (const SPartBuilder& p : parts)
        for (size_t i = 0; i < p.tris.size(); i += 3)
        {
            Put32(out, p.tris[i]);
            Put32(out, p.tris[i + 2]);
            Put32(out, p.tris[i + 1]);
        }
    Put32(out, 2);
    uint32_t base = 0, first = 0;
    for (int i = 0; i < 2; i++)
    {
        PutString(out, names[i]);
        Put32(out, base);
        Put32(out, first);
        Put32(out, (uint32_t)parts[i].verts.size());
        Put32(out, (uint32_t)parts[i].tris.size() / 3);
        base += (uint32_t)parts[i].verts.size();
        first += (uint32_t)parts[i].tris.size();
    }
    Put32(out, BONE_COUNT);
    for (const SBone& bone : kBones)
    {
        PutString(out, bone.name);
        PutString(out, bone.parent >= 0 ? kBones[bone.parent].name : "");
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, bone.joint.x, bone.joint.y, bone.joint.z, 1};
        for (float x : m)
            PutFloat(out, x);
    }
    return MD_Bytes(bytes);
}

// ---- animations ----

// The key that turns a bone by angle about axis (right-handed): the conjugate of the usual quaternion.
Quat Turn(Vec3 axis, float angle)
{
    float s = sinf(angle / 2);
    return {-axis.x * s, -axis.y * s, -axis.z * s, cosf(angle / 2)};
}

// The key that turns by first, then by second (the Hamilton product first * second).
Quat Then(Quat a, Quat b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

const Vec3 kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};
const Quat kRest = {0, 0, 0, 1};

struct STrack
{
    int bone;
    std::vector<std::pair<float, Quat>> keys;
};

std::vector<unsigned char> AnimFile(float length, const std::vector<STrack>& tracks)
{
    GArray<u8> bytes;
    FByteWriter out(bytes);
    PutMagic(out, "ANFL");
    PutFloat(out, length);
    Put32(out, (uint32_t)tracks.size());
    for (const STrack& t : tracks)
    {
        PutString(out, kBones[t.bone].name);
        Put32(out, (uint32_t)t.keys.size());
        for (const auto& k : t.keys)
            for (float f : {k.first, k.second.x, k.second.y, k.second.z, k.second.w})
                PutFloat(out, f);
    }
    return MD_Bytes(bytes);
}

const float kLoopLength = 2.0f;  // idle, left and right share it
const float kCutLength = 0.5f;

// A looping track: pose at 0 and at the length, mid halfway.
STrack Loop(int bone, Quat pose, Quat mid)
{
    return {bone, {{0.0f, pose}, {kLoopLength * 0.5f, mid}, {kLoopLength, pose}}};
}

// Breathing: the chest rises a little, the arms hang relaxed.
std::vector<STrack> Idle()
{
    return {Loop(BONE_SPINE, kRest, Turn(kX, 0.03f)),
            Loop(BONE_CHEST, Turn(kX, 0.02f), Turn(kX, -0.04f)),
            Loop(BONE_NECK, kRest, Turn(kX, 0.03f)),
            Loop(BONE_UPPER_ARM_L, Turn(kY, -0.1f), Turn(kY, -0.14f)),
            Loop(BONE_UPPER_ARM_R, Turn(kY, 0.1f), Turn(kY, 0.14f)),
            Loop(BONE_FOREARM_L, Turn(kX, -0.15f), Turn(kX, -0.2f)),
            Loop(BONE_FOREARM_R, Turn(kX, -0.15f), Turn(kX, -0.2f))};
}

// Leaning into a turn towards side (+1 left, -1 right): the body banks and twists, the outer arm rises.
std::vector<STrack> Lean(float side)
{
    Quat bank = Turn(kY, 0.28f * side), bankMore = Turn(kY, 0.32f * side);
    Quat outer = Turn(kY, 0.7f * side), outerMid = Turn(kY, 0.62f * side);
    Quat inner = Turn(kY, -0.35f * side);
    return {Loop(BONE_SPINE, bank, bankMore),
            Loop(BONE_CHEST, Turn(kZ, 0.18f * side), Turn(kZ, 0.22f * side)),
            Loop(BONE_NECK, Turn(kY, -0.15f * side), Turn(kY, -0.18f * side)),
            Loop(side > 0 ? BONE_UPPER_ARM_R : BONE_UPPER_ARM_L, outer, outerMid),
            Loop(side > 0 ? BONE_UPPER_ARM_L : BONE_UPPER_ARM_R, inner, inner),
            Loop(BONE_FOREARM_L, Turn(kX, -0.3f), Turn(kX, -0.35f)),
            Loop(BONE_FOREARM_R, Turn(kX, -0.3f), Turn(kX, -0.35f))};
}

// A swing of the sword arm: rest, wind-up at 0.1 s, the hit at 0.25 s, follow-through at 0.4 s, rest.
std::vector<STrack> Swing(const Quat (&shoulder)[3], const Quat (&upper)[3], const Quat (&fore)[3],
                          const Quat (&hand)[3])
{
    const Quat* poses[4] = {shoulder, upper, fore, hand};
    const int bones[4] = {BONE_SHOULDER_R, BONE_UPPER_ARM_R, BONE_FOREARM_R, BONE_HAND_R};
    std::vector<STrack> tracks;
    for (int i = 0; i < 4; i++)
        tracks.push_back({bones[i],
                          {{0.0f, kRest}, {0.1f, poses[i][0]}, {0.25f, poses[i][1]}, {0.4f, poses[i][2]},
                           {kCutLength, kRest}}});
    return tracks;
}

// Forehand: the arm swings from out behind on the right, across the front and on to the left;
// the wrist turns the blade into the arm's line for the hit.
std::vector<STrack> Cut0()
{
    const Quat shoulder[3] = {Turn(kZ, -0.2f), Turn(kZ, 0.25f), Turn(kZ, 0.4f)};
    const Quat upper[3] = {Then(Turn(kY, 1.3f), Turn(kZ, -0.5f)), Then(Turn(kY, 1.1f), Turn(kZ, 1.5f)),
                            Then(Turn(kY, 0.9f), Turn(kZ, 2.2f))};
    const Quat fore[3] = {Turn(kX, -0.5f), Turn(kX, -0.1f), Turn(kX, -0.3f)};
    const Quat hand[3] = {Turn(kX, 1.0f), Turn(kX, 1.7f), Turn(kX, 1.7f)};
    return Swing(shoulder, upper, fore, hand);
}

// Overhead chop: the arm rises in front up over the head and back, then strikes over the top
// forward and down, the blade in its line. Keys blend along the arc between their quaternions,
// so the raised arm is written as the turn the other way round (2.6 - 2 pi).
std::vector<STrack> Cut1()
{
    const Quat shoulder[3] = {Turn(kX, 0.2f), Turn(kX, -0.15f), Turn(kX, -0.1f)};
    const Quat upper[3] = {Turn(kX, 2.6f - 2.0f * C_PI), Turn(kX, -1.2f), Turn(kX, -0.7f)};
    const Quat fore[3] = {Turn(kX, 0.3f), Turn(kX, -0.05f), Turn(kX, -0.2f)};
    const Quat hand[3] = {Turn(kX, 0.2f), Turn(kX, 1.57f), Turn(kX, 1.9f)};
    return Swing(shoulder, upper, fore, hand);
}

// ---- texture ----

std::vector<unsigned char> RiderTexture()
{
    std::vector<unsigned char> rgba((size_t)kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; y++)
        for (int x = 0; x < kTextureSize; x++)
        {
            int band = y * BAND_COUNT / kTextureSize;
            float u = (float)x / kTextureSize, v = (float)y / kTextureSize;
            float shade =
                0.85f + 0.2f * MD_TileNoise(u, v, 16, 16, band + 1) + 0.05f * MD_TileNoise(u, v, 64, 64, 17);
            // A dark stripe along the board's top.
            if (band == BAND_BOARD_TOP && fabsf(u - 0.5f) < 0.06f)
                shade *= 0.35f;
            unsigned char* p = &rgba[((size_t)y * kTextureSize + x) * 4];
            for (int c = 0; c < 3; c++)
                p[c] = MD_Byte(kBandColours[band][c] * shade);
            p[3] = 255;
        }
    return rgba;
}

}  // namespace

void MD_WriteRider(const std::string& dataDir)
{
    MD_WriteFile(dataDir, "Models/Rider.kvam", RiderMesh());
    MD_WriteFile(dataDir, "Models/Idle.anf", AnimFile(kLoopLength, Idle()));
    MD_WriteFile(dataDir, "Models/TurnLeft.anf", AnimFile(kLoopLength, Lean(1.0f)));
    MD_WriteFile(dataDir, "Models/TurnRight.anf", AnimFile(kLoopLength, Lean(-1.0f)));
    MD_WriteFile(dataDir, "Models/Cut0.anf", AnimFile(kCutLength, Cut0()));
    MD_WriteFile(dataDir, "Models/Cut1.anf", AnimFile(kCutLength, Cut1()));
    MD_WriteFile(dataDir, "Textures/Models/Rider.png", MD_EncodePng(kTextureSize, kTextureSize, RiderTexture()));
}
