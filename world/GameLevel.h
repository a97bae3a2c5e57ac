/*
 * The loaded level: settings, terrain, sky, entities, the spatial index of
 * their render clients, the frame's render targets and queues, and the editor's
 * state. One level exists at a time, reached through g_Level.
 *
 * The level owns its entities, terrain, spatial index and menus. Entities are
 * added by appending to UpdateList and then Entities; RemoveEntity defers the
 * deletion to the end of the step. The destructor deletes the entities first,
 * while the spatial index they leave still exists.
 */
#pragma once
#include "core/GTemplate.h"
#include "render/GameRT.h"
#include "render/GameRender.h"
#include "world/Entity.h"
#include "world/LevelFile.h"
#include "world/RenderQueue.h"
#include "world/Sky.h"

#define LEVEL_SCENE_GLOW_MIP 3  // the scene colour's last mip level: the post-process glow reads it

class CTerrain;
struct SMenu;
class btRigidBody;

class CLevel
{
public:
    u32 EditMode;                          // non-zero while the editor runs
    SLevelSettings Settings;               // scene parameters from the level file
    GArray<SEntityDef> EntityDefs;         // one per entity record
    CSky Sky;                              // the sky dome
    CTerrain* Terrain;                     // owned; null until BuildLevel
    GArray<CEntity*> UpdateList;           // updated in this step
    GArray<CEntity*> Entities;             // master list, owned
    GArray<CEntity*> PendingDelete;        // removed in this step, deleted after the walk
    GRenderTarget SceneTarget;             // 1024 x 576 lit scene: colour mipmapped to LEVEL_SCENE_GLOW_MIP, depth texture
    u32 PostProcessProgram;                // "FSQuad" / "PostProcess"
    u32 SunTexture;                        // "Data/Textures/FX/Sun.png"
    u32 SunFlareTexture;                   // "Data/Textures/FX/SunFlare.png"
    GRenderTarget ShadowTarget;            // 2048 x 2048 24-bit depth shadow map
    u32 ShadowProgram;                     // "RenderShadow"
    SSpatialGrid* Spatial;                 // owned index of every render client
    GList<IRenderable*> Renderables;       // registered clients in order, borrowed
    SPickState Pick;                       // the last ray pick: distance -> client, light radius, step limit
    GArray<IRenderable*> QueryResults;     // scratch list of the frame's queries
    GArray<IRenderable*> VisibleLights;    // light clients in the frustum; always empty here
    SRenderQueue Queues[2];                // 0: shadow and lit passes, 1: light-client passes
    GRenderTarget OverlayTarget;           // 1024 x 576 colour-only 2-D overlay
    GList<SMenu*> Menus;                   // editor menu stack, top = last; owned
    Vec3 EditorCamPos;                     // (0, 0, 200)
    Vec3 EditorCamPrevPos;                 // the previous step's
    float EditorCamYaw;                    // radians, 0
    float EditorCamPitch;                  // radians, pi/2
    s32 PanelRow;                          // editor panel rows drawn in this step
    float BrushSize;                       // 50
    float BrushCurve;                      // 1
    float BrushStrength;                   // 20
    float BrushDownOffset;                 // 5: lowering of placed meshes
    s32 BrushUse3D;                        // 1: brushes measure 3-D distance
    GString ChosenMeshPath;                // descriptor chosen for mesh placement
    GArray<IRenderable*> Selection;        // the editor's selection
    s32 TerrainSculpted;                   // 1 once the editor's brush changed the terrain's heights
    GString SavedFiles;                    // the files the last successful save wrote, ", "-separated
    GString SaveFailure;                   // why the last failed save failed, naming the file

    CLevel();
    ~CLevel();

    // ---- lifecycle (GameLevel.cpp) ----
    // Spatial index, sky, terrain and entities from Settings and EntityDefs.
    void BuildLevel();
    // One fixed step: the editor's share in edit mode, physics, the entity walk.
    void Update(float dt);
    // Schedules entity for deletion at the end of the step; absent: nothing.
    void RemoveEntity(CEntity* entity);
    // Deletes the scheduled entities, or with all every entity.
    void DestroyEntities(bool all);
    // Appends a new entity to the update list and the entity list; the level owns it from now on.
    void AddEntity(CEntity* entity);
    // Registers client with the index (box from GetAABB) and Renderables.
    void AddRenderable(IRenderable* client);
    // Unregisters client from the index and unlinks its first node of Renderables.
    void RemoveRenderable(IRenderable* client);
    // The level owns menu from now on.
    void PushMenu(SMenu* menu);
    // Deletes menus from the top until only the root is left.
    void PopMenusToRoot();
    // Fills Pick with the clients along ray; what the grid walk returns.
    int RayPick(const Ray& ray);

    // ---- level file (LevelFile.cpp) ----
    // Reads the file into g_Level and builds it; every failure is fatal.
    int LoadSourceLevel(const char* path);
    // The file's settings and entity records into settings and defs; every failure is fatal.
    static int ReadLevelFile(const char* path, SLevelSettings& settings, GArray<SEntityDef>& defs);
    // Writes g_Level to LEVEL_SAVE_PATH, and with a sculpted terrain its heights
    // (LEVEL_SAVE_HEIGHTMAP) and description (LEVEL_SAVE_TERRAIN): all of them
    // land or none does; 1 on success (SavedFiles names them), 0 on any failure
    // (SaveFailure names the file). Entities the game spawned are left out.
    int SaveSourceLevel();
    static int ReadSettingsRecord(const GString& word, SLevelSettings& settings, const GString& text, s32& pos);
    static int ReadEntityRecord(const GString& word, GArray<SEntityDef>& defs, const GString& text, s32& pos);
    static int ReadGeomeshRecord(const GString& word, const GString& text, s32& pos);
    static void WriteSettingsRecords(const SLevelSettings& settings, GString& out);
    void StoreEntityDefs();
    void WriteEntityRecords(GString& out) const;
    void ClearEntityDefs();

    // ---- frame (FramePasses.cpp) ----
    // One frame into the target bound now (the window).
    void Render(float alpha);
    static void RenderScene(CLevel* level, float alpha, int shadowPass);
    static void SetupShadowCamera(CLevel* level);
    // The shadow map's projection x view for the live camera; the camera is left as it was.
    static Mat4 ShadowMatrix(CLevel* level);
    // r: from the scene towards the sun, through the gravity frame.
    Vec3 LightDirection() const;
    // Quat_FromEuler(Gravity_Angle, Gravity_Pitch - pi, 0).
    Quat GravityFrame() const;
    static void DrawOctreeNode(SSpatialNode* node);
    void CollectVisibleLights();
    void RenderSpotShadowMaps(float alpha);
    void RenderSpotLights(float alpha, int clipPass);

    // ---- render queue (RenderQueue.cpp) ----
    static void CollectRenderOps(CLevel* level, int orthographic, float alpha, int queue, int passFlags);
    void DrawRenderOps(int clipPass, IRenderable* light, int shadowPass, int secondQueue);

    // ---- editor (editor/) ----
    void UpdateMenus(float dt);
    void DrawMenu();
    void UpdateEditorCamera();
    void SetupEditorView(float alpha);
    // The selection (editor/Selection.cpp): mode 0 replaces, > 0 adds, < 0 removes.
    void ModifySelection(IRenderable* client, int mode);
    // The nearest client of the last ray pick; mode 0 empties the selection first.
    void SelectPicked(int mode);
    // The clients of the index inside the six planes.
    void SelectInVolume(const Plane planes[6], int mode);
};

// The gravity frame of the settings: Quat_FromEuler(Gravity_Angle, Gravity_Pitch - pi, 0).
Quat Level_GravityFrame(const SLevelSettings& settings);
// From the scene towards the sun: the light's angles turned by the gravity frame.
Vec3 Level_LightDirection(const SLevelSettings& settings);
// The terrain's heights as an 8-bit grey PNG of its size and row layout, each
// rounded to the nearest of the 256 levels; 0 when it has no heights.
int Level_EncodeHeightmap(const CTerrain& terrain, GArray<u8>& out);
// Sun and flare colour: the square root of each light colour component, alpha 1.
Vec4 Level_SunColor(const Vec3& lightColor);
// Frees the shadow map the last level left for the next one (a level that goes
// keeps it for the next level); for the end of the game, while GL is still up.
void Level_FreeSpareShadowTarget();

extern CLevel* g_Level;                   // the current level, or null
extern btRigidBody* g_EditorCameraBody;   // the editor camera's sphere, made and deleted by the level
extern int g_DrawPhysicsDebug;            // physics debug lines after the lit pass (F9 in edit mode)
extern int g_DrawOctreeDebug;             // octree boxes after the post-process (F10 in edit mode)
