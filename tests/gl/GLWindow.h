/*
 * The GL tests' window: one 1024 x 576 SDL OpenGL window per test process,
 * opened on first use with GLEW and DevIL started and the fixed GL state that
 * the game sets at start-up. Every GL test's fixture derives from GLWindowTest,
 * or from GLShaderTest when it uses the shader registry: each test starts from
 * the process's start-up state (tests/gl/GLStartState.h) whatever ran before it
 * in the process, and must end with no render target bound and no GL error.
 * Temporary and entered folders come from tests/TestFolder.h.
 */
#pragma once
#include "core/GTemplate.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <initializer_list>

// Opens the window on the first call; later calls do nothing.
void GLWindow_Open();

// The size in bytes of a buffer object, bound to target for the query and unbound after it.
s32 GLWindow_BufferSize(u32 buffer, u32 target);
// A define list for Shader_GetProgram, in the order given.
GArray<const char*> GLWindow_Defines(std::initializer_list<const char*> names);

class GLWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// A fresh shader registry for each test; every program is released and the registry destroyed after it.
class GLShaderTest : public GLWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
