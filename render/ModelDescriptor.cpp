#include "render/ModelDescriptor.h"
#include "render/MeshFile.h"
#include "render/Texture.h"
#include "core/TextReader.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cstdio>

static_assert(MESH_IMPORT_FLAGS == (aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                    aiProcess_PreTransformVertices | aiProcess_ImproveCacheLocality |
                                    aiProcess_FlipUVs | aiProcess_FlipWindingOrder),
              "import flags");

GString Mesh_LineValue(const GKeyValue& line, const char* key)
{
    const GMapNode<GString, GString>* hit = line.Pairs.Find(GString(key));
    return hit ? hit->value : GString();
}

// ---- grammar ----

// The pairs key=value up to the end of the line; a key given twice keeps its last value.
static void ReadPairs(const GString& text, s32& pos, GKeyValue& line)
{
    while (!F_IsLineEnd(text, pos))
    {
        GString key = F_ReadString(text, pos, F_IsAlpha);
        F_CheckChar(text, pos, '=');
        // Blanks after "=" are skipped as the tokenizer skips them, but not the line's end:
        // "=" with nothing after it on its line is an empty value, not the next line's word.
        while (pos < (s32)text.Size() && (text[pos] == ' ' || text[pos] == '\t'))
            pos++;
        GString value;
        if (pos < (s32)text.Size() && F_IsNameChar(text[pos]))
            value = F_ReadString(text, pos, F_IsNameChar);
        line.Pairs[key] = value;
    }
}

bool GMesh::ReadModelBlock(const GString& text, s32& pos, GArray<GKeyValue>& block)
{
    F_SkipBlanks(text, pos);
    block.Resize(0);
    s32 at = pos;
    GString word = F_ReadString(text, at, F_IsAlpha);
    if (word.Size() == 0 || word != GString("model"))
        return false;
    for (;;)
    {
        pos = at;
        GKeyValue line;
        line.Word = word;
        ReadPairs(text, pos, line);
        block.Insert(block.Size(), line);
        F_SkipLine(text, pos);
        F_SkipBlanks(text, pos);
        if (pos >= (s32)text.Size())
            return true;
        at = pos;
        word = F_ReadString(text, at, F_IsAlpha);
        if (word == GString("model"))
            return true;
    }
}

// ---- static import ----

// The scene's first mesh when it has everything a part needs, else null. The vertices are
// pre-transformed, so where the nodes list the meshes does not matter (this Assimp hangs
// several meshes under child nodes of an empty root).
static const aiMesh* UsableMesh(const aiScene* scene)
{
    if (scene->mNumMeshes < 1)
        return nullptr;
    const aiMesh* m = scene->mMeshes[0];
    if (m->mNumVertices == 0 || m->mNumFaces == 0 || !m->HasNormals() || !m->HasTangentsAndBitangents() ||
        !m->HasTextureCoords(0))
        return nullptr;
    for (u32 f = 0; f < m->mNumFaces; f++)
    {
        if (m->mFaces[f].mNumIndices != 3)
            return nullptr;
        for (u32 k = 0; k < 3; k++)
            if (m->mFaces[f].mIndices[k] >= m->mNumVertices)
                return nullptr;
    }
    return m;
}

static void AppendImported(GMesh& mesh, const aiMesh* m, GMeshPart& part)
{
    part.BaseVertex = mesh.Vertices.Size();
    part.IBOffset[0] = mesh.Indices.Size();
    part.VertexCount = m->mNumVertices;
    part.TriangleCount[0] = m->mNumFaces;
    mesh.Vertices.Resize(part.BaseVertex + m->mNumVertices);
    mesh.Indices.Resize(part.IBOffset[0] + 3 * m->mNumFaces);
    for (u32 i = 0; i < m->mNumVertices; i++)
    {
        SMeshVertex& v = mesh.Vertices[part.BaseVertex + i];
        const aiVector3D& p = m->mVertices[i];
        const aiVector3D& n = m->mNormals[i];
        const aiVector3D& b = m->mBitangents[i];
        const aiVector3D& t = m->mTextureCoords[0][i];
        v.Pos = {p.x, p.y, p.z};
        v.Tex = {t.x, t.y};
        v.Normal = {n.x, n.y, n.z};
        v.Tangent = {b.x, b.y, b.z};
        v.TangentW = 1.0f;
        v.Tag = 0.0f;
    }
    for (u32 f = 0; f < m->mNumFaces; f++)
        for (u32 k = 0; k < 3; k++)
            mesh.Indices[part.IBOffset[0] + 3 * f + k] = m->mFaces[f].mIndices[k];
}

// Imports the first mesh of file into part; false (mesh unchanged) when it cannot be used.
static bool ImportStatic(GMesh& mesh, const GString& file, GMeshPart& part)
{
    const aiScene* scene = aiImportFile(file.data, MESH_IMPORT_FLAGS);
    const aiMesh* m = scene ? UsableMesh(scene) : nullptr;
    if (m)
        AppendImported(mesh, m, part);
    if (scene)
        aiReleaseImport(scene);
    if (!m)
        printf("Failed to load mesh: %s\n", file.data);
    return m != nullptr;
}

// ---- parts ----

static void TakeRange(const SMeshPartRange& r, GMeshPart& part)
{
    part.BaseVertex = r.BaseVertex;
    part.VertexCount = r.VertexCount;
    part.IBOffset[0] = r.FirstIndex;
    part.TriangleCount[0] = r.TriangleCount;
}

static void AddTextures(const GArray<GKeyValue>& block, GMeshPart& part)
{
    for (u32 i = 1; i < block.Size(); i++)
    {
        if (block[i].Word != GString("texture"))
            continue;
        GString name = Mesh_LineValue(block[i], "name");
        GString file = Mesh_LineValue(block[i], "file");
        u32 texture = file.Size() > 0 ? Tex_Load(file) : 0;
        part.AddTexture(name.data, texture, texture != 0 ? 1 : 0);
    }
}

bool GMesh::AddPartFromModel(const GArray<GKeyValue>& block, const GMap<GString, SMeshPartRange>* parts)
{
    G_ASSERT(block.Size() > 0);
    GString file = Mesh_LineValue(block[0], "file");
    GMeshPart part;
    part.Lines = block;
    if (parts)
    {
        const GMapNode<GString, SMeshPartRange>* hit = parts->Find(file);
        if (!hit)
            C_FatalError("Animated Mesh Loader: Could not link parts by names...\n");
        TakeRange(hit->value, part);
    }
    else if (!ImportStatic(*this, file, part))
        return false;
    part.PS = Mesh_LineValue(block[0], "ps");
    part.VS = Mesh_LineValue(block[0], "vs");
    AddTextures(block, part);
    Parts.Insert(Parts.Size(), part);
    return true;
}

// ---- descriptor ----

// Reads "animmesh=FILE" when it is the first word and loads that file; false when it fails.
static bool ReadAnimMeshLine(GMesh& mesh, const GString& text, s32& pos, GMap<GString, SMeshPartRange>& parts)
{
    F_SkipBlanks(text, pos);
    s32 at = pos;
    if (at >= (s32)text.Size() || F_ReadString(text, at, F_IsIdentChar) != GString("animmesh"))
        return true;
    pos = at;
    mesh.Animated = 1;
    F_CheckChar(text, pos, '=');
    GString file = F_ReadString(text, pos, F_IsNameChar);
    F_SkipLine(text, pos);
    return GMesh::LoadAnimatedBinary(parts, mesh, file.data);
}

// Part points come from RebuildPartPoints once every part is in.
bool Mesh_ReadDescriptor(GMesh& mesh, const char* path)
{
    mesh.Clear();
    GString text;
    if (!F_ReadTextFile(path, text))
        return false;
    GMap<GString, SMeshPartRange> parts(1);
    s32 pos = 0;
    if (!ReadAnimMeshLine(mesh, text, pos, parts))
        return false;
    GArray<GKeyValue> block;
    while (pos < (s32)text.Size())
    {
        if (!mesh.ReadModelBlock(text, pos, block))
            break;
        mesh.AddPartFromModel(block, mesh.Animated ? &parts : nullptr);
    }
    if (mesh.Parts.Size() == 0)
        return false;
    mesh.Name = path;
    mesh.RebuildPartPoints();
    return true;
}

bool GMesh::LoadFromFile(const char* path)
{
    if (!Mesh_ReadDescriptor(*this, path))
        return false;
    BuildBuffers();
    return true;
}
