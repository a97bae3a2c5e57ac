// The generated rider: its animated mesh and five animations read back field for field
// against a plain decoding of the bytes, the model's shape and skeleton, the animations'
// timing and poses, and damaged variants of the files refused without reading past them.
#include "core/TextReader.h"
#include "render/AnimFile.h"
#include "render/MeshFile.h"
#include "render/MeshLOD.h"
#include "render/ModelDescriptor.h"
#include "tests/unit/ModelTestFiles.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>

namespace {

std::string DataPath(const std::string& rel)
{
    return std::string(SKELVARN_DATA_DIR) + "/" + rel;
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    GArray<u8> a;
    EXPECT_TRUE(F_ReadBinaryFile(path.c_str(), a)) << path;
    return std::vector<unsigned char>(a.data, a.data + a.Size());
}

// A plain big-endian cursor that records where each section starts.
struct SCursor
{
    // Held by reference, so the byte vector has to outlive the cursor.
    const std::vector<unsigned char>& b;
    size_t at = 0;

    // The first byte is the most significant: 00 00 01 02 reads as 258. Each read moves the cursor
    // on by four, so the order of calls has to follow the order of fields in the file.
    uint32_t U32()
    {
        EXPECT_LE(at + 4, b.size());
        uint32_t v = (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
        at += 4;
        return v;
    }
    float F32()
    {
        uint32_t v = U32();
        // The four bytes are a float's bit pattern, so they are copied rather than converted: 3F
        // 80 00 00 gives 1.0f, not 1065353216.0f.
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
    // A string is stored as a 32-bit length followed by that many characters, with no terminator
    // to skip.
    std::string Str()
    {
        uint32_t n = U32();
        std::string s(b.begin() + at, b.begin() + at + n);
        at += n;
        return s;
    }
};

// The animated-mesh file decoded directly, with the offsets of its sections.
struct SDecodedMesh
{
    std::vector<SFileVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<SFilePart> parts;
    std::vector<SFileBone> bones;
    // Each of these is the offset of the count field itself, taken before the count is read, so a
    // damaged variant can overwrite the count in place. The first element follows 4 bytes later.
    size_t indexCountAt, partCountAt, boneCountAt;
    // Start of each part and bone record, which is the length field of its name. Names vary in
    // length, so later fields are found by adding 4 and the name's size.
    std::vector<size_t> partAt, boneAt;
};

SDecodedMesh Decode(const std::vector<unsigned char>& bytes)
{
    SDecodedMesh d;
    SCursor c{bytes};
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVAM");
    c.at = 4;
    uint32_t nV = c.U32();
    for (uint32_t i = 0; i < nV; i++)
    {
        // A vertex takes 72 bytes: 52 of floats, 16 for four weights and 4 for four bone indices
        // of one byte each. The damage tests compute offsets from these numbers.
        SFileVertex v;
        for (float& f : v.f)
            f = c.F32();
        for (float& w : v.w)
            w = c.F32();
        for (unsigned char& b : v.b)
            b = bytes[c.at++];
        d.vertices.push_back(v);
    }
    d.indexCountAt = c.at;
    uint32_t nI = c.U32();
    for (uint32_t i = 0; i < nI; i++)
        d.indices.push_back(c.U32());
    d.partCountAt = c.at;
    uint32_t nP = c.U32();
    for (uint32_t i = 0; i < nP; i++)
    {
        d.partAt.push_back(c.at);
        SFilePart p;
        p.name = c.Str();
        p.base = c.U32();
        p.first = c.U32();
        p.count = c.U32();
        p.triangles = c.U32();
        d.parts.push_back(p);
    }
    d.boneCountAt = c.at;
    uint32_t nB = c.U32();
    for (uint32_t i = 0; i < nB; i++)
    {
        d.boneAt.push_back(c.at);
        SFileBone b;
        b.name = c.Str();
        b.parent = c.Str();
        for (float& f : b.bind)
            f = c.F32();
        d.bones.push_back(b);
    }
    // Ending exactly on the last byte shows that the layout assumed here accounts for the whole
    // file, with nothing left over.
    EXPECT_EQ(c.at, bytes.size());
    return d;
}

const char* kRiderMesh = "Models/Rider.kvam";
// Order matters: the tests take entries 0 to 2 as the loops and entries 3 and 4 as the cuts, by
// index.
const char* kAnimations[] = {"Models/Idle.anf", "Models/TurnLeft.anf", "Models/TurnRight.anf", "Models/Cut0.anf",
                             "Models/Cut1.anf"};
// The bones a cut may have tracks for; a track for another bone fails the cut test.
const char* kSwordArm[] = {"ShoulderR", "UpperArmR", "ForearmR", "HandR"};

class RiderAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = ReadBytes(DataPath(kRiderMesh));
        decoded = Decode(bytes);
        GArray<u8> a = ToArray(bytes);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use mesh and
        // parts without checking the parse again.
        ASSERT_EQ(Mesh_ParseAnimatedFile(a, parts, mesh), MESHFILE_OK);
    }
    // An unknown name records a failure and returns 0, a value callers can still index with. Some
    // tests call this just for that failure and ignore the result.
    int BoneIndex(const char* name)
    {
        for (u32 i = 0; i < mesh.Bones.Size(); i++)
            if (mesh.Bones[i].Name == GString(name))
                return (int)i;
        ADD_FAILURE() << name;
        return 0;
    }
    // The name has to be one of the mesh's parts, because the found entry is used directly.
    const SMeshPartRange& Part(const char* name) { return parts.Find(GString(name))->value; }
    GAnimation LoadAnimation(const char* rel)
    {
        GArray<u8> a = ToArray(ReadBytes(DataPath(rel)));
        GAnimation anim;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_EQ(Anim_ParseFile(a, anim), ANIMFILE_OK) << rel;
        return anim;
    }
    // Skin matrices of the pose that anim gives at time t (bones it lacks at rest).
    void Pose(const GAnimation& anim, float t, Mat4* out)
    {
        Quat pose[MESH_MAX_BONES];
        for (u32 b = 0; b < MESH_MAX_BONES; b++)
        {
            // The identity goes in first, so bones without a track and slots past the skeleton's
            // end still hold a valid rotation. The size test comes before the sampling in the
            // condition below, so Bones isn't indexed out of range.
            pose[b] = {0, 0, 0, 1};
            float w;
            if (b < mesh.Bones.Size() && anim.SampleBone(mesh.Bones[b].Name, t, false, pose[b], w))
                pose[b] = Quat_Normalized(pose[b]);
        }
        // Started from bone 0, which the skeleton test requires to have no parent. The output
        // array needs room for the whole skeleton; callers here give it MESH_MAX_BONES matrices.
        mesh.Bones[0].ComputeSkinMatrices(out, Mat4_Identity(), pose);
    }
    // The sword part's vertex farthest from the hand: the blade's tip.
    u32 SwordTip()
    {
        const SMeshPartRange& s = Part("Sword");
        // Elements 12 to 14 of the bind matrix are its translation, which gives the hand's
        // position in the unposed model.
        Vec3 hand = {mesh.Bones[BoneIndex("HandR")].Bind.m[12], mesh.Bones[BoneIndex("HandR")].Bind.m[13],
                     mesh.Bones[BoneIndex("HandR")].Bind.m[14]};
        u32 tip = s.BaseVertex;
        for (u32 i = s.BaseVertex; i < s.BaseVertex + s.VertexCount; i++)
            if ((mesh.Vertices[i].Pos - hand).Length() > (mesh.Vertices[tip].Pos - hand).Length())
                tip = i;
        return tip;
    }
    // Blends the vertex position as moved by each of its four bones, in proportion to the weights.
    // The fourth coordinate is 1 so that the matrices' translation applies, and a slot of weight 0
    // adds nothing.
    Vec3 Skinned(const Mat4* m, u32 v)
    {
        Vec3 sum = {0, 0, 0};
        const Vec3& p = mesh.Vertices[v].Pos;
        for (int k = 0; k < 4; k++)
        {
            Vec4 r = Mat4_TransformVec4(m[mesh.Skin[v].Bones[k]], {p.x, p.y, p.z, 1});
            sum += Vec3{r.x, r.y, r.z} * mesh.Skin[v].Weights[k];
        }
        return sum;
    }

    std::vector<unsigned char> bytes;
    SDecodedMesh decoded;
    GMap<GString, SMeshPartRange> parts{1};
    GMesh mesh;
};

TEST_F(RiderAsset, MeshReadsBackFieldForField)
{
    ASSERT_EQ(mesh.Vertices.Size(), decoded.vertices.size());
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
    {
        // 52 bytes are the 13 floats of the file's vertex, compared bit for bit. This depends on
        // the mesh's vertex keeping them in file order at its start.
        ASSERT_EQ(memcmp(&mesh.Vertices[i], decoded.vertices[i].f, 52), 0) << i;
        for (int k = 0; k < 4; k++)
        {
            ASSERT_EQ(mesh.Skin[i].Weights[k], decoded.vertices[i].w[k]) << i;
            ASSERT_EQ(mesh.Skin[i].Bones[k], decoded.vertices[i].b[k]) << i;
        }
    }
    ASSERT_EQ(mesh.Indices.Size(), decoded.indices.size());
    for (u32 i = 0; i < mesh.Indices.Size(); i++)
        ASSERT_EQ(mesh.Indices[i], decoded.indices[i]);
    for (const SFilePart& p : decoded.parts)
    {
        // Parts are looked up by name, so their order in the map doesn't matter, whereas vertices,
        // indices and bones have to keep the file's order.
        const SMeshPartRange& r = Part(p.name.c_str());
        EXPECT_EQ(r.BaseVertex, p.base);
        EXPECT_EQ(r.FirstIndex, p.first);
        EXPECT_EQ(r.VertexCount, p.count);
        EXPECT_EQ(r.TriangleCount, p.triangles);
    }
    ASSERT_EQ(mesh.Bones.Size(), decoded.bones.size());
    for (u32 b = 0; b < mesh.Bones.Size(); b++)
    {
        const GMeshBone& bone = mesh.Bones[b];
        EXPECT_EQ(bone.Name, GString(decoded.bones[b].name.c_str()));
        EXPECT_EQ(memcmp(bone.Bind.m, decoded.bones[b].bind, 64), 0);
        EXPECT_EQ(bone.Index, b);
        // An empty parent name marks a root; otherwise the name must have been resolved to the
        // bone it refers to.
        if (decoded.bones[b].parent.empty())
            EXPECT_EQ(bone.Parent, nullptr);
        else
            EXPECT_EQ(bone.Parent->Name, GString(decoded.bones[b].parent.c_str()));
    }
}

TEST_F(RiderAsset, SkeletonShape)
{
    u32 n = mesh.Bones.Size();
    EXPECT_GE(n, 15u);
    EXPECT_LE(n, 20u);
    EXPECT_EQ(mesh.Bones[0].Parent, nullptr);
    for (u32 b = 1; b < n; b++)
    {
        ASSERT_NE(mesh.Bones[b].Parent, nullptr) << b;
        // Parents come before their children. Since the index falls with each step up, following
        // Parent can't run in a circle.
        EXPECT_LT(mesh.Bones[b].Parent->Index, b);
    }
    for (const char* name : {"Hips", "Spine", "Chest", "Neck", "Head", "ShoulderL", "UpperArmL", "ForearmL", "HandL",
                             "ShoulderR", "UpperArmR", "ForearmR", "HandR", "ThighL", "ShinL", "FootL", "ThighR",
                             "ShinR", "FootR"})
        BoneIndex(name);
    // Every bone moves some of the skin, and a vertex pulled by two bones sits
    // on a joint: its second bone is its first one's parent.
    std::vector<int> moved(n, 0);
    for (u32 i = 0; i < mesh.Skin.Size(); i++)
    {
        const GSkinVertex& s = mesh.Skin[i];
        for (int k = 0; k < 4; k++)
        {
            // A slot of weight 0 has no effect on the skin, so its bone index isn't counted or
            // compared.
            if (s.Weights[k] == 0.0f)
                continue;
            // Fatal, because the index is used on moved right after.
            ASSERT_LT(s.Bones[k], n) << i;
            moved[s.Bones[k]]++;
            if (k > 0)
            {
                // Slot 0 holds the child bone and a later weighted slot its parent. A forearm
                // vertex near the elbow, for instance, lists ForearmR first and UpperArmR second;
                // the reverse order fails.
                EXPECT_EQ(mesh.Bones[s.Bones[0]].Parent, &mesh.Bones[s.Bones[k]]) << "vertex " << i;
            }
        }
    }
    for (u32 b = 0; b < n; b++)
        EXPECT_GT(moved[b], 0) << mesh.Bones[b].Name.data;
}

TEST_F(RiderAsset, PartsAndProportions)
{
    const SMeshPartRange& body = Part("Body");
    const SMeshPartRange& sword = Part("Sword");
    EXPECT_EQ(body.BaseVertex, 0u);
    EXPECT_EQ(body.FirstIndex, 0u);
    EXPECT_EQ(sword.BaseVertex, body.VertexCount);
    // Three indices per triangle: a body of 400 triangles would put the sword's first index at
    // 1200.
    EXPECT_EQ(sword.FirstIndex, 3 * body.TriangleCount);
    GArray<SLodRun> runs;
    runs.Insert(0, {body.BaseVertex, body.VertexCount, body.FirstIndex, body.TriangleCount, 1.0f});
    runs.Insert(1, {sword.BaseVertex, sword.VertexCount, sword.FirstIndex, sword.TriangleCount, 1.0f});
    EXPECT_TRUE(MeshLOD_CheckRuns(runs, mesh.Indices, mesh.Vertices.Size()));
    // About 12 units tall with the board's bottom at the origin; the board longer along Y.
    AABB box = {mesh.Vertices[0].Pos, mesh.Vertices[0].Pos};
    for (u32 i = 0; i < body.VertexCount; i++)
        AABB_AddPoint(box, mesh.Vertices[i].Pos);
    EXPECT_NEAR(box.min.z, 0.0f, 1e-5f);
    EXPECT_GT(box.max.z, 11.0f);
    EXPECT_LT(box.max.z, 13.0f);
    EXPECT_GT(box.max.y - box.min.y, box.max.x - box.min.x);
    // The sword hangs on the right hand only and points forward (-Y).
    int hand = BoneIndex("HandR");
    for (u32 i = sword.BaseVertex; i < sword.BaseVertex + sword.VertexCount; i++)
    {
        ASSERT_EQ(mesh.Skin[i].Bones[0], hand);
        // Exactly 1, not nearly: a blade bound to a single bone stays rigid, which the cut test
        // later relies on when it measures tip to grip.
        ASSERT_EQ(mesh.Skin[i].Weights[0], 1.0f);
    }
    EXPECT_LT(mesh.Vertices[SwordTip()].Pos.y, -2.0f);
    EXPECT_LT(mesh.Vertices[SwordTip()].Pos.x, 0.0f);  // the rider's right is -X
    // Weights sum to 1 and normals have unit length.
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
    {
        const GSkinVertex& s = mesh.Skin[i];
        ASSERT_NEAR(s.Weights[0] + s.Weights[1] + s.Weights[2] + s.Weights[3], 1.0f, 1e-6f);
        ASSERT_NEAR(mesh.Vertices[i].Normal.Length(), 1.0f, 1e-4f);
    }
}

// The pieces are closed, so the signed volume tells the winding: clockwise seen from outside.
TEST_F(RiderAsset, TrianglesAreClockwiseFromOutside)
{
    for (const char* name : {"Body", "Sword"})
    {
        const SMeshPartRange& p = Part(name);
        double volume = 0;
        for (u32 t = 0; t < p.TriangleCount; t++)
        {
            // Indices count from the part's own BaseVertex, so it is added to each of them before
            // a vertex is fetched.
            const u32* i = &mesh.Indices[p.FirstIndex + 3 * t];
            Vec3 a = mesh.Vertices[p.BaseVertex + i[0]].Pos, b = mesh.Vertices[p.BaseVertex + i[1]].Pos,
                 c = mesh.Vertices[p.BaseVertex + i[2]].Pos;
            // Signed volume of the tetrahedron between the origin and the triangle. For (1,0,0),
            // (0,1,0), (0,0,1), counter-clockwise seen from outside, it is +1/6, so a closed
            // clockwise surface sums to a negative total wherever the origin lies.
            volume += Vec3_Dot(a, Vec3_Cross(b, c)) / 6.0;
        }
        EXPECT_LT(volume, 0.0) << name;
    }
}

TEST_F(RiderAsset, AnimationsReadBackFieldForField)
{
    for (const char* rel : kAnimations)
    {
        std::vector<unsigned char> b = ReadBytes(DataPath(rel));
        GAnimation anim = LoadAnimation(rel);
        SCursor c{b};
        // Skips the magic, which LoadAnimation has already had the parser accept. Then come the
        // length, the track count and the tracks, each with a name, a key count and five floats
        // per key.
        c.at = 4;
        EXPECT_EQ(c.F32(), anim.Length) << rel;
        uint32_t nT = c.U32();
        u32 stored = 0;
        GMapIterator<GString, GAnimTrack> it(anim.Tracks);
        for (it.Begin(); it.current; it.Next())
            stored++;
        EXPECT_EQ(stored, nT) << rel;
        for (uint32_t t = 0; t < nT; t++)
        {
            std::string bone = c.Str();
            const GAnimTrack& track = anim.Tracks.Find(GString(bone.c_str()))->value;
            uint32_t nK = c.U32();
            ASSERT_EQ(track.Keys.Size(), nK) << rel << " " << bone;
            for (uint32_t k = 0; k < nK; k++)
            {
                // The declarators are initialised from left to right, so the five reads happen in
                // file order. As arguments of one function call their order would not be fixed.
                float time = c.F32(), x = c.F32(), y = c.F32(), z = c.F32(), w = c.F32();
                const GAnimKey& key = track.Keys[k];  // written in time order
                EXPECT_EQ(key.Time, time);
                EXPECT_EQ(key.Value.x, x);
                EXPECT_EQ(key.Value.y, y);
                EXPECT_EQ(key.Value.z, z);
                EXPECT_EQ(key.Value.w, w);
                EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0f, 1e-5f);
            }
            // Called for its failure alone: a track must name a bone that the rider's mesh has.
            BoneIndex(bone.c_str());
        }
        EXPECT_EQ(c.at, b.size());
    }
}

TEST_F(RiderAsset, LoopsShareOneLengthAndCloseOnThemselves)
{
    float length = LoadAnimation(kAnimations[0]).Length;
    for (int i = 0; i < 3; i++)
    {
        GAnimation anim = LoadAnimation(kAnimations[i]);
        EXPECT_EQ(anim.Length, length);
        GMapIterator<GString, GAnimTrack> it(anim.Tracks);
        for (it.Begin(); it.current; it.Next())
        {
            const GArray<GAnimKey>& keys = it.current->value.Keys;
            ASSERT_GE(keys.Size(), 2u);
            EXPECT_EQ(keys[0].Time, 0.0f);
            EXPECT_EQ(keys[keys.Size() - 1].Time, length);
            // Compared bit for bit, so the pose doesn't jump where the loop wraps. A quaternion
            // and its negation are the same rotation but would fail here.
            EXPECT_EQ(memcmp(&keys[0].Value, &keys[keys.Size() - 1].Value, sizeof(Quat)), 0);
        }
    }
}

TEST_F(RiderAsset, CutsSwingTheSwordArmOnceAndHitInFront)
{
    std::set<std::string> arm(std::begin(kSwordArm), std::end(kSwordArm));
    u32 tip = SwordTip();
    Mat4 m[MESH_MAX_BONES];
    for (int i = 3; i < 5; i++)
    {
        GAnimation anim = LoadAnimation(kAnimations[i]);
        EXPECT_NEAR(anim.Length, 0.5f, 0.1f);
        GMapIterator<GString, GAnimTrack> it(anim.Tracks);
        for (it.Begin(); it.current; it.Next())
        {
            EXPECT_TRUE(arm.count(it.current->key.data)) << it.current->key.data;
            const GArray<GAnimKey>& keys = it.current->value.Keys;
            for (const GAnimKey* k : {&keys[0], &keys[keys.Size() - 1]})
            {
                // With w exactly 1 and the other squares summing to 0, the first and last keys are
                // the identity, so the arm leaves the rest pose and returns to it.
                EXPECT_EQ(k->Value.w, 1.0f);
                EXPECT_EQ(k->Value.x * k->Value.x + k->Value.y * k->Value.y + k->Value.z * k->Value.z, 0.0f);
            }
            EXPECT_EQ(keys[keys.Size() - 1].Time, anim.Length);
        }
        // Rest at both ends, the tip well away from rest at the hit, inside the rider's cutting cone.
        Pose(anim, 0.0f, m);
        Vec3 rest = Skinned(m, tip);
        // At time 0 skinning has to reproduce the stored vertex, which also checks that the bind
        // matrices cancel out when no bone is turned.
        EXPECT_NEAR((rest - mesh.Vertices[tip].Pos).Length(), 0.0f, 1e-4f);
        Pose(anim, anim.Length, m);
        EXPECT_NEAR((Skinned(m, tip) - rest).Length(), 0.0f, 1e-4f);
        // The hit is sampled at 0.25, near the middle of a cut whose length is held to between 0.4
        // and 0.6.
        Pose(anim, 0.25f, m);
        Vec3 hit = Skinned(m, tip);
        EXPECT_GT((hit - rest).Length(), 2.0f) << kAnimations[i];
        Vec3 cone = {0, -1, -0.7f};
        cone.Normalize();
        Vec3 d = hit;
        d.Normalize();
        // Both vectors have unit length, so the dot product is the cosine of the angle between
        // them, and 0.05 allows about 87 degrees. The direction runs from the model's origin, at
        // the board's bottom: a tip at (0, -4, 5) gives about 0.064 and passes, while (0, -4, 6)
        // gives about -0.023 and fails.
        EXPECT_GE(Vec3_Dot(d, cone), 0.05f) << kAnimations[i];
        EXPECT_LT(hit.y, -3.0f) << kAnimations[i];
        // The blade keeps its length through the swing (rigid on the hand).
        Vec3 grip = Skinned(m, Part("Sword").BaseVertex);
        EXPECT_NEAR((hit - grip).Length(), (mesh.Vertices[tip].Pos - mesh.Vertices[Part("Sword").BaseVertex].Pos).Length(),
                    1e-3f);
    }
}

// ---- damaged variants ----

void PutU32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (v >> (24 - 8 * i)) & 0xFF;
}

struct SDamaged
{
    std::string what;
    std::vector<unsigned char> bytes;
    EMeshFileStatus status;
};

TEST_F(RiderAsset, DamagedMeshVariantsAreRefused)
{
    const SDecodedMesh& d = decoded;
    std::vector<SDamaged> cases;
    // Keeps the first n bytes. With fewer than 4 the magic can't be read, so that status is
    // expected; from 4 on it is the truncation status.
    auto cut = [&](const std::string& what, size_t n) {
        cases.push_back({what, std::vector<unsigned char>(bytes.begin(), bytes.begin() + n),
                         n < 4 ? MESHFILE_BAD_MAGIC : MESHFILE_TRUNCATED});
    };
    // Works on a fresh copy of the file, so each case carries a single change.
    auto patch = [&](const std::string& what, size_t at, uint32_t v, EMeshFileStatus s) {
        std::vector<unsigned char> b = bytes;
        PutU32(b, at, v);
        cases.push_back({what, b, s});
    };
    cut("empty", 0);
    cut("inside the magic", 2);
    cut("inside the vertex count", 6);
    // Past the 8 bytes of magic and vertex count, ten whole vertices and 33 bytes of the eleventh,
    // which is still within its floats.
    cut("inside the vertices", 8 + 72 * 10 + 33);
    cut("inside the index count", d.indexCountAt + 2);
    cut("inside the indices", d.indexCountAt + 4 + 4 * 100 + 1);
    cut("inside the part count", d.partCountAt + 3);
    cut("inside a part name", d.partAt[1] + 6);
    // Passes the name's length and its five letters, then stops 7 bytes into the 16 bytes of
    // numbers, inside the second field.
    cut("inside a part record", d.partAt[1] + 4 + 5 + 7);
    cut("inside the bone count", d.boneCountAt + 1);
    cut("inside a bone name", d.boneAt[3] + 5);
    // The matrix follows two length fields and two names, so 40 bytes into the record is inside it
    // as long as both names together are shorter than 32 characters.
    cut("inside a bind matrix", d.boneAt.back() + 40);
    cut("one byte short", bytes.size() - 1);
    std::vector<unsigned char> magic = bytes;
    magic[3] = 'N';
    cases.push_back({"bad magic", magic, MESHFILE_BAD_MAGIC});
    patch("no vertices", 4, 0, MESHFILE_ZERO_COUNT);
    patch("no indices", d.indexCountAt, 0, MESHFILE_ZERO_COUNT);
    patch("no parts", d.partCountAt, 0, MESHFILE_ZERO_COUNT);
    patch("no bones", d.boneCountAt, 0, MESHFILE_ZERO_COUNT);
    patch("vertex count past the file", 4, 0x7FFFFFFF, MESHFILE_TRUNCATED);
    // Large counts also probe the size arithmetic: 0xFFFFFFFF indices of 4 bytes would wrap to
    // 0xFFFFFFFC in 32 bits, and 0x10000000 parts with 16 bytes of numbers each would wrap to 0.
    patch("index count past the file", d.indexCountAt, 0xFFFFFFFF, MESHFILE_TRUNCATED);
    patch("part count past the file", d.partCountAt, 0x10000000, MESHFILE_TRUNCATED);
    // Far above the bone limit, yet truncation is the expected status: whether the count fits the
    // file is decided before the limit.
    patch("bone count past the file", d.boneCountAt, 0x01000000, MESHFILE_TRUNCATED);
    // Added to an offset of 0x1000 in 32 bits, this length would wrap round to 0xF00 and seem to
    // lie inside the file.
    patch("part name past the file", d.partAt[0], 0xFFFFFF00, MESHFILE_TRUNCATED);
    patch("bone name past the file", d.boneAt[2], 0x00FFFFFF, MESHFILE_TRUNCATED);
    // Offset of the sword's base vertex, just behind its name. First index, vertex count and
    // triangle count follow at +4, +8 and +12.
    size_t sword = d.partAt[1] + 4 + d.parts[1].name.size();
    patch("part vertices past the array", sword + 8, d.parts[1].count + 1, MESHFILE_BAD_PART);
    patch("part base past the array", sword, (uint32_t)d.vertices.size(), MESHFILE_BAD_PART);
    // Base plus vertex count would wrap in 32 bits to the count minus 1, which looks like a valid
    // end.
    patch("part base overflowing", sword, 0xFFFFFFFF, MESHFILE_BAD_PART);
    patch("part indices past the array", sword + 12, d.parts[1].triangles + 1, MESHFILE_BAD_PART);
    patch("part first index past the array", sword + 4, (uint32_t)d.indices.size(), MESHFILE_BAD_PART);
    // Three times 0x55555556 is 0x100000002, which is 2 in 32 bits, so a wrapped index count would
    // look tiny.
    patch("part triangles overflowing", sword + 12, 0x55555556, MESHFILE_BAD_PART);
    // Overwrites the sword's fifth index. Indices are relative to the part, so the vertex count
    // itself is the first value out of range.
    patch("index past its part", d.indexCountAt + 4 + 4 * (d.parts[1].first + 4), d.parts[1].count,
          MESHFILE_BAD_PART);
    std::vector<unsigned char> skin = bytes;
    // Second bone index of vertex 5, behind its 68 bytes of floats and weights. The bone count is
    // the smallest index that is out of range.
    skin[8 + 72 * 5 + 68 + 1] = (unsigned char)d.bones.size();
    cases.push_back({"skin index past the bones", skin, MESHFILE_BAD_SKIN});
    skin[8 + 72 * 5 + 68 + 1] = 255;
    cases.push_back({"skin index 255", skin, MESHFILE_BAD_SKIN});
    // 65 bones with bytes enough behind them for the count to fit.
    std::vector<unsigned char> many = bytes;
    PutU32(many, d.boneCountAt, 65);
    // A bone record takes at least 72 bytes: two name lengths and a 64-byte matrix. Without the
    // padding the case could end as truncated instead of reaching the bone limit.
    many.resize(many.size() + 65 * 72, 0);
    cases.push_back({"65 bones", many, MESHFILE_TOO_MANY_BONES});
    std::vector<unsigned char> orphan = bytes;
    // Flipping this bit changes the case of an ASCII letter, as in C to c. The length stays valid
    // and just the lookup by name fails.
    orphan[d.boneAt[4] + 4 + d.bones[4].name.size() + 4] ^= 0x20;  // first letter of its parent's name
    cases.push_back({"parent not found", orphan, MESHFILE_BAD_PARENT});

    for (SDamaged& c : cases)
    {
        GArray<u8> a = ToArray(c.bytes);
        GMap<GString, SMeshPartRange> p(1);
        GMesh m;
        EXPECT_EQ(Mesh_ParseAnimatedFile(a, p, m), c.status) << c.what;
        // Holds for refused files too: a failed parse must not leave more bones than the
        // fixed-size pose arrays can take.
        EXPECT_LE(m.Bones.Size(), (u32)MESH_MAX_BONES) << c.what;
    }
}

TEST_F(RiderAsset, EveryTruncatedAnimationIsRefused)
{
    for (const char* rel : kAnimations)
    {
        std::vector<unsigned char> b = ReadBytes(DataPath(rel));
        // Tries each proper prefix, from empty to one byte short, so a cut at any field boundary
        // is covered as well as cuts inside fields.
        for (size_t n = 0; n < b.size(); n++)
        {
            GArray<u8> a = ToArray(std::vector<unsigned char>(b.begin(), b.begin() + n));
            GAnimation anim;
            ASSERT_EQ(Anim_ParseFile(a, anim), n < 4 ? ANIMFILE_BAD_MAGIC : ANIMFILE_TRUNCATED) << rel << " " << n;
        }
    }
}

// The static rock imports whole: clockwise from outside after the import's flip, normals outward.
class RockAsset : public TempFolderTest
{
protected:
    // A fatal assertion in here returns from this helper but not from the test that called it.
    void Import(GMesh& mesh)
    {
        TestFolder_WriteFile("rock.mdd", "model file=" + DataPath("Models/Rock.ply") + " ps=Mesh vs=Mesh\n");
        ASSERT_TRUE(Mesh_ReadDescriptor(mesh, "rock.mdd"));
        ASSERT_EQ(mesh.Parts.Size(), 1u);
    }
};

TEST_F(RockAsset, ImportsClosedAndFacingOut)
{
    GMesh mesh;
    Import(mesh);
    ASSERT_EQ(mesh.Parts.Size(), 1u);
    const GMeshPart& p = mesh.Parts[0];
    EXPECT_GE(p.TriangleCount[0], 100u);
    Vec3 centre = {0, 0, 0};
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        centre += mesh.Vertices[i].Pos * (1.0f / mesh.Vertices.Size());
    double volume = 0;
    for (u32 t = 0; t < p.TriangleCount[0]; t++)
    {
        // Used without adding offsets, which relies on the single part starting at index 0 and
        // vertex 0.
        const u32* i = &mesh.Indices[3 * t];
        Vec3 a = mesh.Vertices[i[0]].Pos - centre, b = mesh.Vertices[i[1]].Pos - centre,
             c = mesh.Vertices[i[2]].Pos - centre;
        volume += Vec3_Dot(a, Vec3_Cross(b, c)) / 6.0;
        // a + b + c is three times the vector from the rock's centre to the middle of the face, so
        // a positive dot product means the first corner's normal leans outward.
        EXPECT_GT(Vec3_Dot(mesh.Vertices[i[0]].Normal, a + b + c), 0.0f) << t;
        // Every face gets a patch of the texture, not a line through it.
        Vec2 ta = mesh.Vertices[i[0]].Tex, tb = mesh.Vertices[i[1]].Tex, tc = mesh.Vertices[i[2]].Tex;
        // Twice the signed area of the triangle in texture space: (0,0), (0.1,0), (0,0.1) gives
        // 0.01. The sign is dropped below because a mirrored patch is acceptable.
        float area = (tb.x - ta.x) * (tc.y - ta.y) - (tb.y - ta.y) * (tc.x - ta.x);
        EXPECT_GT(fabsf(area), 1e-5f) << t;
    }
    EXPECT_LT(volume, 0.0);
    AABB box;
    ASSERT_TRUE(mesh.GetBounds(box));
    EXPECT_GT(box.max.x - box.min.x, 15.0f);
    EXPECT_LT(box.min.z, 0.0f);
}

// A level is drawn from the shared vertex buffer, so a collapse only closes up the surface when
// the neighbouring triangles hold the very vertex that moves: every level of the rock must stay a
// closed surface (each edge met once in each direction), wound clockwise seen from outside, and
// hold most of the rock's volume.
TEST_F(RockAsset, EveryLevelOfDetailIsClosedAndFacesOut)
{
    GMesh mesh;
    Import(mesh);
    const GMeshPart& part = mesh.Parts[0];
    GArray<Vec3> positions;
    positions.Resize(mesh.Vertices.Size());
    for (u32 i = 0; i < mesh.Vertices.Size(); i++)
        positions[i] = mesh.Vertices[i].Pos;
    double fullVolume = 0;
    // 1.0 has to come first, because that pass sets the fullVolume against which the other levels
    // are measured.
    for (float ratio : {1.0f, 0.8f, 0.6f, 0.4f})
    {
        GArray<SLodRun> runs;
        runs.Insert(0, {part.BaseVertex, part.VertexCount, part.IBOffset[0], part.TriangleCount[0], 1.0f});
        GArray<u32> level;
        MeshLOD_Simplify(positions, mesh.Indices, runs, ratio, level);
        // The target counts indices, not triangles. For 3000 indices at 0.4 it is 1200, and the
        // level must have more than 900 and at most 1200.
        u32 target = (u32)((float)mesh.Indices.Size() * ratio);
        ASSERT_LE(level.Size(), target) << ratio;
        ASSERT_GT(level.Size(), target * 3 / 4) << ratio;
        std::map<std::pair<u32, u32>, int> edges;
        double volume = 0;  // positive for clockwise seen from outside
        for (u32 t = 0; t < level.Size() / 3; t++)
        {
            const u32* i = &level[3 * t];
            for (int k = 0; k < 3; k++)
                edges[{i[k], i[(k + 1) % 3]}]++;
            // The last two corners are swapped compared with the other volume tests, which turns
            // the sign round.
            volume += Vec3_Dot(positions[i[0]], Vec3_Cross(positions[i[2]], positions[i[1]])) / 6.0;
        }
        int open = 0;
        for (const auto& e : edges)
        {
            auto back = edges.find({e.first.second, e.first.first});
            // An edge counts as open if it occurs more than once, has no reverse, or has a reverse
            // that occurs more than once. The test against end() has to stand before back is read.
            open += e.second != 1 || back == edges.end() || back->second != 1;
        }
        EXPECT_EQ(open, 0) << "ratio " << ratio << ": edges without exactly one opposite";
        if (ratio == 1.0f)
            fullVolume = volume;
        EXPECT_GT(volume, 0.85 * fullVolume) << ratio;
    }
    // The rock is about 24 x 24 x 14 units.
    EXPECT_GT(fullVolume, 1500.0);
}

}  // namespace
