/*
 * The scene menu: 24 panel rows that edit the level's scene settings in
 * place, so light, fog, sky fog, clip distance, wind and gravity change while
 * the user watches. Its one option has no action.
 */
#pragma once
#include "editor/EditorMenu.h"

struct SLevelSettings;

struct SMenu_Scene : SMenu
{
    explicit SMenu_Scene(CLevel* level) : SMenu(level) {}
    u32 GetOptionCount() override { return 1; }
    GString& GetOptionName(GString& out, int i) override;
    void Update(float dt) override;
};

// One scene row: widget id, label, the edited field and its range.
struct SSceneRow
{
    int id;
    const char* label;
    float* field;
    float min, max;
};

#define SCENE_ROW_COUNT 24

// The scene rows over settings, in panel order.
void Editor_SceneRows(SLevelSettings& settings, SSceneRow out[SCENE_ROW_COUNT]);
