/*
 * The process-wide state each GL test starts from, so that the tests of one
 * process cannot reach each other: the GL state of a fresh context with the
 * fixed state of core/GLState.h on it, the shared shader values, the cameras,
 * the view origin, the debug-draw switches, the game's state, the input and
 * the random sequence as the program starts with them, no widget states, no
 * failed-load records in the texture store and an empty render-target stack.
 *
 * Capture records the values once, right after the window opens and before
 * any test runs; Restore puts all of it back.
 */
#pragma once

// Records the start-up values; once, before the first test.
void GLStartState_Capture();
// Puts the GL state and every recorded value back and empties the render-target stack.
void GLStartState_Restore();
