/*
 * The model file dialog: a modal picker drawn in the game window with the
 * engine font, listing the model descriptors (*.mdd regular files) of one
 * folder sorted byte-wise. Up and Down move the highlight, Enter or a click on
 * a row chooses, Esc (or closing the window, which also requests quit)
 * cancels. Names with a blank or a byte outside printable ASCII are not
 * listed: such paths cannot be stored in a level file.
 *
 * The picker never changes the working directory. When it closes it restores
 * the GL state it found (program, framebuffer, attributes, client arrays) and
 * re-reads the key and button state from SDL, so no key stays down that was
 * released while it was open. "C_SysFileOpen error\n" ends the process only
 * when the dialog cannot run: the folder exists but cannot be read, there is
 * no window, font or shader registry, or the chosen path does not fit the
 * caller's buffer. A missing folder shows an empty list.
 */
#pragma once
#include "core/GTemplate.h"
#include "core/Platform.h"

#include <SDL/SDL.h>

#define PICKER_LIST_LEFT 60.0f   // rows span x from here ...
#define PICKER_LIST_RIGHT 964.0f // ... to here
#define PICKER_LIST_TOP 100.0f   // top of the first visible row
#define PICKER_ROW_HEIGHT 24.0f  // height of one row
#define PICKER_ROWS 18           // rows visible at once

enum EPickerResult
{
    PICKER_OPEN = 0,       // still choosing
    PICKER_CHOSEN = 1,     // the highlighted file was chosen
    PICKER_CANCELLED = 2,  // closed without a choice
};

struct SFilePicker
{
    GArray<GString> Files;  // names of the listed files, sorted byte-wise
    s32 Selected;           // the highlighted file
    s32 First;              // the file shown in the first visible row

    SFilePicker() : Selected(0), First(0) {}
};

// Applies one event to the picker; returns an EPickerResult.
int Picker_HandleEvent(SFilePicker& picker, const SDL_Event& event);

// Runs the picker over the model files of initialDir (an absolute folder ending
// in '/') and writes the chosen file's absolute path into buffer; 1 when a file
// was chosen, 0 (buffer empty) when cancelled.
int C_SysFileOpen(const char* initialDir, char* buffer, u32 bufferSize);
// The editor's model picker over "Data/Models/" of the working directory: out
// gets the chosen path relative to the working directory; 0 with out empty
// after a cancel.
int C_ChooseModelFile(GString& out);
