/*
 * The meshes menu: paints "StaticMesh" entities of the chosen model onto the
 * terrain with the Brush tool, and with the Select tool picks clients by click
 * or Shift-dragged rectangle (Ctrl adds, Alt removes), deletes the selected
 * static meshes with Delete and opens the transform menu. It draws the boxes
 * of the visible clients. The selection itself belongs to the level.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"
#include "editor/EditorMenu.h"
#include "editor/TransformMenu.h"

struct IRenderable;

enum EMeshTool
{
    MeshTool_Select = 0,
    MeshTool_Brush = 1,
};

// What one update of the select tool sees.
struct SSelectInput
{
    Vec2 mouse;    // mouse position, window pixels
    Ray ray;       // the mouse ray
    int pressed;   // the left button went down in this step
    int released;  // the left button went up in this step
    int shift;     // Left Shift down
    int ctrl;      // Left Ctrl down
    int alt;       // Left Alt down
    int del;       // Delete went down in this step
};

struct SMenu_Mesh : SMenu
{
    int tool;                             // EMeshTool
    int drawBoxes;                        // 1: boxes of unselected visible clients too
    float placeRate;                      // placements per second while the button is held
    float placeDepth;                     // render units further along the ray
    int speedDistLabel;                   // the rate row's label: 1 "Place dist.", 0 "Place speed"
    STransformSet scaleSet;               // scale of placed meshes
    STransformSet rotationSet;            // rotation of placed meshes, degrees
    STransformSet moveSet;                // offset of placed meshes
    float placeAccumulator;               // placements owed while the button is held
    int boxDrag;                          // 1 when the current press started with Left Shift
    Vec2 pressPosition;                   // mouse position at the press
    int pressedHere;                      // 1 after a press of this menu's select tool, until its release
    int strokeLatch;                      // 1 when the current press was outside the panel: the brush paints
    GArray<IRenderable*> visibleClients;  // refilled every frame

    explicit SMenu_Mesh(CLevel* level);
    ~SMenu_Mesh() override;

    u32 GetOptionCount() override;
    GString& GetOptionName(GString& out, int i) override;
    void OnOption(int i) override;
    void Update(float dt) override;
    void Render3D() override;

    // The chosen mesh's file name: after the last '/' or '\', empty when none is chosen.
    GString GetMeshNameLabel() const;
    // One "StaticMesh" of the chosen model where the ray meets the terrain at t.
    void PlaceMesh(float t, const Ray& ray);
    // The select tool's step over the scene (the mouse is outside the panel).
    void UpdateSelect(const SSelectInput& in);
    // The brush tool's step: t is the terrain hit (< 0: none).
    void UpdateBrush(float dt, float t, const Ray& ray, int pressed, int held);
};
