/*
 * The GL state the whole program starts from, set once after the window and
 * GLEW exist: depth test with less-or-equal, the alpha blend function (blending
 * itself off), clockwise front faces with back-face culling, the vertex array
 * on, and the clear colour and depth.
 */
#pragma once

// Sets the fixed GL state on the current context.
void C_SetFixedGLState();
