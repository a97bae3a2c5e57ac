/*
 * The GL tests' window: one 1024 x 576 SDL OpenGL window per test process,
 * opened on first use with GLEW and DevIL started and the fixed GL state that
 * the game sets at start-up. Tests derive their fixture from GLWindowTest;
 * each test must leave no GL error behind.
 */
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <string>

// Opens the window on the first call; later calls do nothing.
void GLWindow_Open();

// Enters a folder for the test's lifetime and returns to the previous one after it.
struct GLFolderGuard
{
    std::string previous;  // the working directory before

    explicit GLFolderGuard(const std::string& folder);
    ~GLFolderGuard();
};

// A fresh, empty temporary folder; the caller removes it.
std::string GLWindow_TempFolder();

// A fresh temporary folder, entered for the test's lifetime and removed after it.
struct GLTempFolder
{
    std::string path;  // the folder made
    std::unique_ptr<GLFolderGuard> entered;  // inside it until the folder is removed

    GLTempFolder();
    ~GLTempFolder();
};

class GLWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
