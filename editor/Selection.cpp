/*
 * Changes a list of render clients by single client, by ray pick or by volume, and keeps the
 * spatial index in step with clients that have moved. Picks and volume queries both end in
 * Editor_ModifySelection, which is where duplicates are kept out. The CLevel methods at the end
 * pass in the level's own selection, pick state and index.
 */
#include "editor/Selection.h"
#include "render/GameRender.h"
#include "world/GameLevel.h"

void Editor_ModifySelection(GArray<IRenderable*>& selection, IRenderable* client, int mode)
{
    if (mode == 0)
    {
        selection.Resize(0);
        selection.Insert(0, client);
        return;
    }
    // A client already present is removed for a negative mode and left where it is for a positive
    // one, so its position in the list does not change.
    for (u32 i = 0; i < selection.Size(); i++)
    {
        if (selection[i] != client)
            continue;
        if (mode < 0)
            selection.RemoveRange(i, i);
        return;
    }
    if (mode > 0)
        selection.Insert(selection.Size(), client);
}

IRenderable* Editor_NearestPicked(const SPickState& pick)
{
    // The map is keyed by a float, and its first entry is taken as the nearest hit.
    GMapIterator<float, IRenderable*> it(pick.PickMap);
    it.Begin();
    return it.current ? it.current->value : nullptr;
}

void Editor_SelectPicked(GArray<IRenderable*>& selection, const SPickState& pick, int mode)
{
    // Emptied before the pick is looked at, so a click that hits nothing clears the selection.
    if (mode == 0)
        selection.Resize(0);
    if (IRenderable* nearest = Editor_NearestPicked(pick))
        Editor_ModifySelection(selection, nearest, mode);
}

void Editor_SelectInVolume(GArray<IRenderable*>& selection, SSpatialGrid& index, const Plane planes[6], int mode)
{
    if (mode == 0)
    {
        selection.Resize(0);
        // Mode 0 replaces the whole list at each call, so three clients found would leave only the
        // last one selected.
        mode = 1;
    }
    g_QueryStamp++;
    GArray<IRenderable*> found;
    if (index.Root)
        index.Root->QueryPlanes(found, planes, 6);
    for (u32 i = 0; i < found.Size(); i++)
        Editor_ModifySelection(selection, found[i], mode);
}

bool Editor_IsSelected(const GArray<IRenderable*>& selection, const IRenderable* client)
{
    for (u32 i = 0; i < selection.Size(); i++)
        if (selection[i] == client)
            return true;
    return false;
}

void Editor_RefileClient(SSpatialGrid& index, IRenderable* client)
{
    // Must come before Box changes, because the client is still filed under the old one.
    index.RemoveClient(client);
    // A mesh client's box follows its transform only through UpdateBounds.
    if (SMeshClient* mesh = dynamic_cast<SMeshClient*>(client))
        mesh->UpdateBounds(false, false);
    client->Box = client->GetAABB();
    index.AddClient(client);
}

void Editor_EntityFollows(const GArray<CEntity*>& entities, const IRenderable* client)
{
    // Stops at the first entity that accepts the client; if none does, nothing happens.
    for (u32 i = 0; i < entities.Size(); i++)
        if (entities[i]->FollowClient(client))
            return;
}

void CLevel::ModifySelection(IRenderable* client, int mode)
{
    Editor_ModifySelection(Selection, client, mode);
}

void CLevel::SelectPicked(int mode)
{
    Editor_SelectPicked(Selection, Pick, mode);
}

void CLevel::SelectInVolume(const Plane planes[6], int mode)
{
    Editor_SelectInVolume(Selection, *Spatial, planes, mode);
}
