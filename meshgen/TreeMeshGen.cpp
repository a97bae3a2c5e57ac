#include "meshgen/MeshGen.h"
#include "meshgen/MeshBuilder.h"
#include "core/Platform.h"
#include "core/TextReader.h"
#include "render/Texture.h"

#include <cmath>
#include <cstring>

static const s32 kBranchChain = 1;  // SRepeatEntry::BranchRep of a branch chain
static const s32 kRepeatBlock = 0;  // SRepeatEntry::BranchRep of a repeat block
static const int kMaxLoops = 10000;        // passes of one repeat, branch or leaf loop
static const u32 kMaxSubdivisions = 1024;  // points or steps of one tube
// The whole work of one generation, over 50 times what the heaviest pine the game has
// shipped needed (1,429 statements, 14,197 vertices and 18,828 indices built, 8,624
// position pairs; today's needs a tenth of that): a description past them is refused
// before its loops or geometry run for minutes or take gigabytes.
static const u64 kMaxStatements = 100000;  // statements run, every pass of a loop counted
static const u64 kMaxVertices = 750000;    // vertices built by both builders together
static const u64 kMaxIndices = 1000000;    // indices built by both builders together
static const u64 kMaxPositionPairs = 4000000;  // pairs of welded vertices at one position, per builder

int SMeshGenBase::Generate(const char* path)
{
    Path = path;
    return 1;
}

namespace
{

// One tube segment of the branch stack.
struct SSegmentFrame
{
    Vec3 start, end;    // centre line
    float rad0, rad1;   // radii at start and end
    Vec3 rot, rot2;     // Euler angles (radians) of the start and end rings
    u32 sides;          // points per ring
    int continued;      // 1 once a continuation branch is attached to the end
    Vec4 start4, end4;  // (start, rad0) and (end, rad1), set by Setup
    Quat quat0, quat1;  // rotations of rot and rot2, set by Setup

    void Setup()
    {
        start4 = {start.x, start.y, start.z, rad0};
        end4 = {end.x, end.y, end.z, rad1};
        quat0 = Quat_FromEuler(rot);
        quat1 = Quat_FromEuler(rot2);
    }

    // A segment that goes on from parent's end.
    static SSegmentFrame Inherit(const SSegmentFrame& parent)
    {
        SSegmentFrame s = parent;
        s.start = parent.end;
        s.rad0 = parent.rad1;
        s.rot = parent.rot2;
        s.sides = parent.sides;
        s.continued = 0;
        return s;
    }
};

// One open loop of the repeat stack.
struct SRepeatEntry
{
    int count;      // passes the loop was opened with
    int remaining;  // passes still to run
    s32 position;   // where a pass starts again: the line after this one is read next
    s32 BranchRep;  // kBranchChain or kRepeatBlock
};

// Component a (0 x, 1 y, 2 z) of v.
float& Axis(Vec3& v, u32 a)
{
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

// The end orientation parameters that branch and leaf share.
struct SOrientation
{
    Vec3 rotabs = {0, 0, 0};  // absolute angles (radians)
    Vec3 rotrel = {0, 0, 0};  // angles relative to the inherited ones (radians)
    Vec3 rotq = {0, 0, 0};    // per axis: 0 takes the relative angle, 1 the absolute one

    // Blends, per axis, the inherited angle plus rotrel towards rotabs.
    Vec3 Angles(Vec3 inherited)
    {
        Vec3 out;
        for (u32 a = 0; a < 3; a++)
        {
            float alpha = Axis(inherited, a) + Axis(rotrel, a), beta = Axis(rotabs, a);
            Vec2 r = Vec2_Slerp({cosf(alpha), sinf(alpha)}, {cosf(beta), sinf(beta)}, Axis(rotq, a));
            Axis(out, a) = Math_Atan2(r.y, r.x);
        }
        return out;
    }
};

// axis turned by the rotation of the Euler angles.
Vec3 Rotated(const Vec3& angles, const Vec3& axis)
{
    return Mat4_TransformDirection(Mat4_FromQuat(Quat_FromEuler(angles)), axis);
}

int ToInt(double v)
{
    if (v != v)
        return 0;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return (int)v;
}

int Ceil(float v)
{
    return ToInt(ceil((double)v));
}

// The nearest integer, halves to the even neighbour.
int Nearest(float v)
{
    return ToInt(nearbyint((double)v));
}

// A count of points or steps: negative values give 0, which the builder refuses.
u32 Count(float v)
{
    int n = Ceil(v);
    return n < 0 ? 0 : (u32)n;
}

float Radians(float degrees)
{
    return degrees / 180.0f * C_PI;
}

// One run of the statement loop over one description.
struct STreeParse
{
    const char* path;               // as given to Generate, for messages
    GString text;                   // the whole description
    s32 pos;                        // scan position
    GMesh& mesh;                    // receives the two parts
    int shadeDefined;               // a shade statement was read
    int trunkDefined;               // the trunk was built
    int part;                       // part addressed by the current shade statement, -1 before part=
    SMeshBuilder bark;              // part 0: trunk and branches
    SMeshBuilder leaves;            // part 1: leaf cards
    GList<SSegmentFrame> branches;  // the top is the current parent segment
    GList<SRepeatEntry> repeat;     // the top is the innermost open loop
    u64 statements;                 // statements run so far, each leaf of a leaf line counted
    u64 vertices, indices;          // vertices and indices built so far

    STreeParse(const char* path, GMesh& mesh) : path(path), pos(0), mesh(mesh), shadeDefined(0), trunkDefined(0), part(-1),
          statements(0), vertices(0), indices(0)
    {
        bark.Tag = -1;
        leaves.Tag = -1;
        repeat.PushBack({1, 1, 0, kRepeatBlock});
    }

    [[noreturn]] void Fatal(const char* format)
    {
        C_FatalError(format, path);
    }

    [[noreturn]] void UnknownParameter(const char* statement, const GString& name)
    {
        C_FatalError("Tree generator: unknown '%s' parameter '%s', file %s\n", statement, name.data, path);
    }

    // A loop count; an absurd one (a value that failed to parse reads as 3.4e38) is refused
    // rather than left to run practically for ever.
    int Loops(int n)
    {
        if (n > kMaxLoops)
            Fatal("Tree generator: loop count out of range, file %s\n");
        return n;
    }

    // Counts one statement run, refused past the bound of one generation.
    void CountStatement()
    {
        if (++statements > kMaxStatements)
            Fatal("Tree generator: too many statements run, file %s\n");
    }

    // Counts the geometry of one primitive before it is built, refused past the bounds.
    void CountGeometry(u64 newVertices, u64 newIndices)
    {
        vertices += newVertices;
        indices += newIndices;
        if (vertices > kMaxVertices || indices > kMaxIndices)
            Fatal("Tree generator: too many vertices or indices, file %s\n");
    }

    // A tube of sides x steps (four vertices and six indices per quad), counted first.
    void AddTube(const SSegmentFrame& s, u32 sides, u32 steps)
    {
        u64 quads = (u64)sides * steps;
        CountGeometry(4 * quads, 6 * quads);
        bark.AddTube(s.start4, s.quat0, s.end4, s.quat1, sides, steps);
    }

    // Points around a tube or steps along it, refused past the same bound.
    u32 Subdivisions(float v)
    {
        u32 n = Count(v);
        if (n > kMaxSubdivisions)
            Fatal("Tree generator: subdivision count out of range, file %s\n");
        return n;
    }

    // Reads base;variance and draws one value in [base - variance, base + variance].
    float Drawn()
    {
        Vec2 bv = F_ReadVec2(text, pos);
        float u = (float)((double)C_Rand() / (double)C_RAND_MAX);
        return (float)((double)bv.x + (double)bv.y * (2.0 * (double)u - 1.0));
    }

    // Reads the value of name when it is one of prefix + x, y or z; false otherwise.
    bool AxisParameter(const GString& name, const char* prefix, Vec3& out, bool degrees)
    {
        u32 n = (u32)strlen(prefix);
        if (name.Size() != n + 1 || name.data[n] < 'x' || name.data[n] > 'z')
            return false;
        for (u32 i = 0; i < n; i++)
            if (name.data[i] != prefix[i])
                return false;
        float v = Drawn();
        Axis(out, (u32)(name.data[n] - 'x')) = degrees ? Radians(v) : v;
        return true;
    }

    bool OrientationParameter(const GString& name, SOrientation& o)
    {
        return AxisParameter(name, "rotabs", o.rotabs, true) || AxisParameter(name, "rotrel", o.rotrel, true) ||
               AxisParameter(name, "rotq", o.rotq, false);
    }

    // Calls read(name) for each name=value pair up to the line end.
    template <class F>
    void ReadPairs(F_CharPredicate nameClass, F read)
    {
        while (!F_IsLineEnd(text, pos))
        {
            GString name = F_ReadString(text, pos, nameClass);
            F_CheckChar(text, pos, '=');
            read(name);
        }
    }

    void Outline(const char* what)
    {
        for (u32 i = 0; i < repeat.count; i++)
            C_Log(" ");
        C_Log("%s\n", what);
    }

    void Run();
    void Shade();
    void Trunk();
    void Branch(s32 afterKeyword);
    void Leaf();
    void Repeat();
    void LoopEnd(bool closesChain);
    void RepeatEnd();
    void Build(SMeshBuilder& builder, u32 target);
    void Finish();
};

void STreeParse::Run()
{
    while (pos < (s32)text.Size())
    {
        F_SkipBlanks(text, pos);
        if (pos >= (s32)text.Size())
            break;
        GString word = F_ReadString(text, pos, F_IsNameChar);
        CountStatement();
        if (word == "shade")
            Shade();
        else if (word == "trunk")
            Trunk();
        else if (word == "branch")
            Branch(pos);
        else if (word == "branch_repend")
            LoopEnd(false);
        else if (word == "branch_end")
            LoopEnd(true);
        else if (word == "leaf")
            Leaf();
        else if (word == "repeat")
            Repeat();
        else if (word == "repeat_end")
            RepeatEnd();
        F_SkipLine(text, pos);
    }
    Finish();
}

void STreeParse::Shade()
{
    if (shadeDefined)
        Fatal("Tree generator: shading is defined more than once, file: %s\n");
    shadeDefined = 1;
    part = -1;
    ReadPairs(F_IsAlpha, [&](const GString& name) {
        if (name == "part")
        {
            part = F_ReadInteger(text, pos);
            if (part < 0 || part >= (int)mesh.Parts.Size())
                Fatal("Tree generator: shade part index out of range, file %s\n");
            return;
        }
        if (name == "texflags")
        {
            F_ReadInteger(text, pos);
            return;
        }
        if (part < 0 || part >= (int)mesh.Parts.Size())
            Fatal("Tree generator: shade part index out of range, file %s\n");
        GMeshPart& target = mesh.Parts[(u32)part];
        GString value = F_ReadString(text, pos, F_IsNameChar);
        if (name == "ps")
            target.PS = value;
        else if (name == "vs")
            target.VS = value;
        else
        {
            u32 texture = Tex_Load(value);
            target.AddTexture(name.data, texture, texture != 0);
        }
    });
}

void STreeParse::Trunk()
{
    if (!shadeDefined)
        Fatal("Tree generator: shading is not defined at beginning, file: %s\n");
    if (trunkDefined)
        Fatal("Tree generator: trunk is defined more than once, file: %s\n");
    trunkDefined = 1;
    u32 subw = 4, subh = 2;
    Vec3 rot = {0, 0, 0}, rot2 = {0, 0, 0};
    float height = 10, rad = 5, radscale = 0.8f, nsScale = 1;
    Vec2 basepush = {0, 1};
    Vec3 ext = {10, 10, 10};
    ReadPairs(F_IsIdentChar, [&](const GString& name) {
        if (name == "subw")
            subw = Subdivisions(Drawn());
        else if (name == "subh")
            subh = Subdivisions(Drawn());
        else if (AxisParameter(name, "rot", rot, true) || AxisParameter(name, "rot2", rot2, true))
            return;
        else if (name == "height")
            height = Drawn();
        else if (name == "rad")
            rad = Drawn();
        else if (name == "radscale")
            radscale = Drawn();
        else if (name == "basepush")
            basepush = F_ReadVec2(text, pos);
        else if (name == "ns_scale")
            nsScale = Drawn();
        else if (!AxisParameter(name, "ns_ext", ext, false))
            UnknownParameter("trunk", name);
    });

    SSegmentFrame s;
    s.start = {0, 0, 0};
    s.end = Rotated(rot, {0, 0, 1}) * height;
    s.rad0 = rad;
    s.rad1 = rad * radscale;
    s.rot = rot;
    s.rot2 = rot2;
    s.sides = subw;
    s.continued = 0;
    s.Setup();
    branches.PushBack(s);
    AddTube(s, subw, subh);
    // Welded by position only so the noise moves coincident points as one; unwelding alone would
    // give the seam's u = 1 corners the u = 0 of their survivor, so each corner gets its own back.
    GArray<Vec2> tex;
    tex.Resize(bark.Indices.Size());
    for (u32 i = 0; i < bark.Indices.Size(); i++)
        tex[i] = bark.Vertices[bark.Indices[i]].Tex;
    bark.Weld(false);
    bark.ApplyNoise({0, 0, 0}, ext, basepush, {0, 0, 0}, nsScale);
    bark.Unweld();
    for (u32 i = 0; i < bark.Vertices.Size(); i++)
        bark.Vertices[i].Tex = tex[i];
    Outline("TRUNK");
}

void STreeParse::Branch(s32 afterKeyword)
{
    if (!trunkDefined)
        Fatal("Tree generator: branch defined before trunk, file: %s\n");
    SSegmentFrame& parent = branches.Top();
    int count = 1, sub = 0;
    u32 subw = parent.sides, subh = 2;
    SOrientation orient;
    float height = 10, htscale = 1, htlerp = 0.1f, heightq = 0.5f, radscale0 = 0.9f, radscale = 0.8f;
    ReadPairs(F_IsIdentChar, [&](const GString& name) {
        if (name == "repeat")
            count = Loops(Nearest(Drawn()));
        else if (name == "sub")
            sub = Nearest(Drawn());
        else if (name == "subw")
            subw = Subdivisions(Drawn());
        else if (name == "subh")
            subh = Subdivisions(Drawn());
        else if (OrientationParameter(name, orient))
            return;
        else if (name == "height")
            height = Drawn();
        else if (name == "htscale")
            htscale = Drawn();
        else if (name == "htlerp")
            htlerp = Drawn();
        else if (name == "heightq")
            heightq = Drawn();
        else if (name == "radscale0")
            radscale0 = Drawn();
        else if (name == "radscale")
            radscale = Drawn();
        else
            UnknownParameter("branch", name);
    });

    // The marker is the last character of the line before; a pass of a chain jumps back to it.
    s32 marker = afterKeyword;
    F_PrevLine(text, marker);
    bool reparse = repeat.Top().BranchRep == kBranchChain && marker == repeat.Top().position;
    // A chain pass without a segment would let its branch_end pop one too many.
    if (count < 0 || (reparse && count < 1))
        Fatal("Tree generator: loop count out of range, file %s\n");
    if (count == 0)
        return;
    if (reparse)
        sub = 0;
    else
        repeat.PushBack({count, count, marker, kBranchChain});

    SSegmentFrame s = SSegmentFrame::Inherit(parent);
    s.rot2 = orient.Angles(s.rot);
    s.rad1 = s.rad0 * radscale;
    Vec3 dir = Rotated(s.rot2, {0, 0, 1});
    float parentLength = (parent.end - parent.start).Length() * htscale;
    float length = height + (parentLength - height) * htlerp;
    if (sub != 0)
    {
        s.rad0 = s.rad0 * radscale0;
        s.sides = subw;
        s.start = Vec3_Lerp(parent.start, parent.end, heightq);
        s.rot = s.rot2;
    }
    else
    {
        parent.continued = 1;
    }
    s.end = s.start + dir * length;
    s.Setup();
    branches.PushBack(s);
    AddTube(s, s.sides, subh);
    Outline(sub != 0 ? "subbranch" : "branch");
}

void STreeParse::Leaf()
{
    if (!trunkDefined)
        Fatal("Tree generator: branch defined before trunk, file: %s\n");
    s32 afterKeyword = pos;
    for (int i = 0;; i++)
    {
        if (i > 0)
            CountStatement();
        int count = 1;
        SOrientation orient;
        float extx = 2, exty = 2, heightq = 0.5f, depthq = 0;
        pos = afterKeyword;
        ReadPairs(F_IsIdentChar, [&](const GString& name) {
            if (name == "repeat")
                count = Loops(Nearest(Drawn()));
            else if (OrientationParameter(name, orient))
                return;
            else if (name == "extx")
                extx = Drawn();
            else if (name == "exty")
                exty = Drawn();
            else if (name == "heightq")
                heightq = Drawn();
            else if (name == "depthq")
                depthq = Drawn();
            else
                UnknownParameter("leaf", name);
        });
        if (count < 0)
            Fatal("Tree generator: loop count out of range, file %s\n");
        if (count == 0)
            return;

        const SSegmentFrame& parent = branches.Top();
        Vec3 angles = orient.Angles(parent.rot2);
        Vec3 Z = Rotated(angles, {0, 0, 1});
        Vec3 Y = Rotated(angles, {0, 1, 0});
        Vec3 N = -Z;
        Vec3 p = Vec3_Lerp(parent.start, parent.end, heightq) - N * (depthq * exty);
        CountGeometry(12, 12);
        leaves.AddLeaf(p, N, Y, extx, exty);
        Outline("leaf");
        if (count <= 1 || i + 1 >= count)
            return;
    }
}

void STreeParse::Repeat()
{
    if (!trunkDefined)
        Fatal("Tree generator: 'repeat' used before 'trunk', file %s\n");
    int count = 1;
    ReadPairs(F_IsAlpha, [&](const GString& name) {
        if (name != "count")  // "Rock generator" is the system's own text, kept as it stands
            Fatal("Rock generator: unknown 'repeat' parameter, file %s\n");
        count = Loops(Ceil(Drawn()));
    });
    if (count < 1)
        Fatal("Tree generator: loop count out of range, file %s\n");
    repeat.PushBack({count, count, pos, kRepeatBlock});
}

void STreeParse::LoopEnd(bool closesChain)
{
    if (repeat.count == 1)
        Fatal("Tree generator: more repeat/branch ends than repeats/branches, file %s\n");
    C_CHECK_TEXT(repeat.Top().BranchRep == kBranchChain, "repeat.Top().BranchRep == TRUE");
    SRepeatEntry& loop = repeat.Top();
    // A second branch_repend after the chain's last pass would jump back for ever.
    if (!closesChain && loop.remaining <= 0)
        Fatal("Tree generator: more repeat/branch ends than repeats/branches, file %s\n");
    loop.remaining--;
    if (!closesChain)
    {
        if (loop.remaining != 0)
            pos = loop.position;
        return;
    }
    if (loop.remaining > 0)
    {
        pos = loop.position;
        return;
    }
    const SSegmentFrame& last = branches.Top();
    if (!last.continued)
    {
        CountGeometry((u64)last.sides + 1, 3 * (u64)last.sides);
        bark.AddEndCap(last.end4, last.quat1, last.sides);
    }
    for (int i = 0; i < loop.count; i++)
        branches.Remove(branches.last);
    repeat.Remove(repeat.last);
}

void STreeParse::RepeatEnd()
{
    if (repeat.count == 1)
        Fatal("Tree generator: more repeat/branch ends than repeats/branches, file %s\n");
    C_CHECK_TEXT(repeat.Top().BranchRep == kRepeatBlock, "repeat.Top().BranchRep == FALSE");
    SRepeatEntry& loop = repeat.Top();
    loop.remaining--;
    if (loop.remaining != 0)
        pos = loop.position;
    else
        repeat.Remove(repeat.last);
}

// Welds a builder, computes its normals and appends it as part; refused when too many of
// its vertices share positions for the grouping of normals to finish in bounded time.
void STreeParse::Build(SMeshBuilder& builder, u32 target)
{
    builder.Weld(true);
    u64 pairs = builder.CountPositionPairs(kMaxPositionPairs);
    if (pairs > kMaxPositionPairs)
        Fatal("Tree generator: too many vertices at one position, file %s\n");
    builder.ComputeNormals();
    builder.AppendToMesh(mesh, target);
}

void STreeParse::Finish()
{
    if (bark.Vertices.Size())
        Build(bark, 0);
    if (leaves.Vertices.Size())
        Build(leaves, 1);
}

}  // namespace

int STreeMeshGen::Generate(const char* path)
{
    Path = path;
    GString text;
    if (!F_ReadTextFile(path, text))
        return 0;
    Mesh.Clear();
    Mesh.Parts.Insert(0, GMeshPart());
    Mesh.Parts.Insert(1, GMeshPart());
    STreeParse parse(path, Mesh);
    parse.text = text;
    parse.Run();
    return 1;
}
