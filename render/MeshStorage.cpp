#include "render/GameMesh.h"

#include <cstdlib>

GMap<GString, GMeshRef*> g_MeshByName(1);
GMap<GMesh*, GMeshRef*> g_MeshByPtr(1);

// Registered after both maps exist, so it runs before their destructors.
static int s_MeshStorageAtExit = atexit(Mesh_DestroyStorage);

GMesh* Mesh_Load(const GString& path)
{
    GMapNode<GString, GMeshRef*>* hit = g_MeshByName.Find(path);
    if (hit)
    {
        hit->value->Refs++;
        return hit->value->Mesh;
    }
    GMeshRef* record = new GMeshRef{new GMesh, 1};
    g_MeshByName.Insert(path, record);
    if (!record->Mesh->LoadFromFile(path.data))
        C_FatalError("Mesh failed to load: %s\n", path.data);
    g_MeshByPtr.Insert(record->Mesh, record);
    return record->Mesh;
}

// The path record was stored under; the mesh's own name may have changed since.
static GString StoredName(const GMeshRef* record)
{
    GMapIterator<GString, GMeshRef*> it(g_MeshByName);
    it.Begin();
    while (it.current && it.current->value != record)
        it.Next();
    G_ASSERT(it.current);  // a record is in both maps or in neither
    return it.current->key;
}

void Mesh_Release(GMesh* mesh)
{
    GMapNode<GMesh*, GMeshRef*>* hit = g_MeshByPtr.Find(mesh);
    // The pointer may name a freed mesh: print nothing read through it.
    if (!hit)
        C_FatalError("Mesh %p is not found in the storage.\n", (void*)mesh);
    GMeshRef* record = hit->value;
    if (--record->Refs > 0)
        return;
    g_MeshByName.Erase(StoredName(record));
    g_MeshByPtr.Erase(mesh);
    delete record->Mesh;
    delete record;
}

GMeshRef* Mesh_AddCopy(const GString& name, const GMesh& src)
{
    if (g_MeshByName.Find(name))
        C_FatalError("Mesh already exists at \"%s\"\n", name.data);
    // Checked here too, so that a refusal names the copy's storage name.
    Mesh_CheckPartRuns(src, name);
    GMeshRef* record = new GMeshRef{new GMesh, 1};
    *record->Mesh = src;
    record->Mesh->Name = name;
    g_MeshByName.Insert(name, record);
    g_MeshByPtr.Insert(record->Mesh, record);
    return record;
}

void Mesh_DestroyStorage()
{
    g_MeshByPtr.Clear();
    g_MeshByName.Clear();
}
