/*
 * Shares loaded animations by path with reference counts. Anim_Load and Anim_Release must be
 * paired, and two maps lead to the same record, one by path and one by the animation's address.
 * Holders of one path get the same object, so a change to it reaches them all.
 */
#include "render/GameAnim.h"

#include <cstdlib>

GMap<GString, GAnimRecord*> g_AnimByName(1);
GMap<GAnimation*, GAnimRecord*> g_AnimByPtr(1);

// Registered after both maps exist, so it runs before their destructors.
static int s_AnimStorageAtExit = atexit(Anim_DestroyStorage);

GAnimation* Anim_Load(const GString& path)
{
    GMapNode<GString, GAnimRecord*>* hit = g_AnimByName.Find(path);
    if (hit)
    {
        hit->value->Refs++;
        return &hit->value->Anim;
    }
    GAnimRecord* record = new GAnimRecord;
    record->Path = path;
    record->Refs = 1;
    if (!record->Anim.Load(path.data))
        C_FatalError("Animation file '%s' not found..\n", path.data);
    g_AnimByName.Insert(path, record);
    g_AnimByPtr.Insert(&record->Anim, record);
    return &record->Anim;
}

void Anim_Release(GAnimation* anim)
{
    GMapNode<GAnimation*, GAnimRecord*>* hit = g_AnimByPtr.Find(anim);
    if (!hit)
        C_FatalError("Animation can't be released... internal error.\n");
    GAnimRecord* record = hit->value;
    if (--record->Refs > 0)
        return;
    // Both erasures come before the delete, because the path and the animation are part of the
    // record.
    g_AnimByName.Erase(record->Path);
    g_AnimByPtr.Erase(anim);
    delete record;
}

void Anim_DestroyStorage()
{
    g_AnimByPtr.Clear();
    g_AnimByName.Clear();
}
