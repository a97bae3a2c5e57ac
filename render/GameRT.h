/*
 * Render targets: framebuffer objects with their colour and depth textures,
 * and the stack that Begin/End push and pop.
 */
#pragma once
