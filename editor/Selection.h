/*
 * The editor's selection: a list of render clients without duplicates, kept
 * by the level (CLevel::Selection). These functions change a selection by one
 * client, by the nearest ray-pick hit or by a plane volume of the spatial
 * index; the CLevel operations apply them to the level's own selection.
 *
 * A client the editor moves must be refiled: Editor_RefileClient takes it out
 * of the index under its old box and files it under the box of its transform,
 * and Editor_EntityFollows lets the entity that owns it take its place from it.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"

class CEntity;
struct IRenderable;
struct SPickState;
struct SSpatialGrid;

// mode 0: just client; < 0: its first entry removed; > 0: appended unless present.
void Editor_ModifySelection(GArray<IRenderable*>& selection, IRenderable* client, int mode);
// mode 0 empties first; then the pick's nearest client, if any, goes in with mode.
void Editor_SelectPicked(GArray<IRenderable*>& selection, const SPickState& pick, int mode);
// mode 0 empties first and adds; the clients of the index inside all six planes go in with mode.
void Editor_SelectInVolume(GArray<IRenderable*>& selection, SSpatialGrid& index, const Plane planes[6], int mode);
// The nearest client of the pick, or null.
IRenderable* Editor_NearestPicked(const SPickState& pick);
// True when client is in the selection.
bool Editor_IsSelected(const GArray<IRenderable*>& selection, const IRenderable* client);
// Removes client from index, sets its index box from its transform and adds it again.
void Editor_RefileClient(SSpatialGrid& index, IRenderable* client);
// The first entity of entities whose client it is takes its place from the moved client.
void Editor_EntityFollows(const GArray<CEntity*>& entities, const IRenderable* client);
