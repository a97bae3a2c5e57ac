/*
 * A level for each GL test: a temporary working folder whose Data/ holds the
 * built models, textures and shaders (linked) and an empty Levels folder, a
 * physics world, the program's entity types and the probe type "LevelProbe",
 * and g_Level constructed in it. Everything is torn down after the test.
 */
#pragma once
#include "tests/gl/GLWindow.h"
#include "world/GameLevel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// An entity that logs its updates and its deletion by its "Name".
class CLevelProbe : public CEntity
{
public:
    std::string name;                         // the "Name" property
    std::function<void(CLevelProbe*)> hook;   // run after logging an update

    explicit CLevelProbe(GPropertyMap& props);
    ~CLevelProbe() override;
    void Update(float dt) override;
};

extern std::vector<std::string> g_ProbeUpdates;  // names, in update order
extern std::vector<std::string> g_ProbeDeletes;  // names, in deletion order

// The keys of the next fixed step: the current keys become the previous step's, then only
// keys (SDL codes) are down.
void LevelTest_SetKeys(const std::vector<int>& keys);
// The mouse of the next fixed step: the current state becomes the previous step's, then the
// pointer is at (x, y) with its left button as given.
void LevelTest_SetMouse(float x, float y, int left);

class LevelGLTest : public GLShaderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A probe called name, appended to both lists as the level's creators do.
    CLevelProbe* AddProbe(const char* name);
    // The probes' names of a list, joined by " ".
    static std::string Names(const GArray<CEntity*>& list);
    // A level file of text in the working folder, loaded into g_Level.
    void Load(const std::string& text);

    std::unique_ptr<STempFolder> folder;  // the working folder
};

// An editor level on the shipped data: Data/ also links the terrains and the engine's font,
// g_Font is made, and the rock stands in for the generated tree mesh. The level (whatever
// g_Level holds), the stand-in and the widget states go after the test.
class EditorLevelGLTest : public LevelGLTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
