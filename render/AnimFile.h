/*
 * Animation files ("ANFL", big-endian) and their weight files, parsed from
 * memory; no file access here.
 *
 * The parser checks every count against the bytes that remain before it
 * sizes anything, and refuses a length that is not positive and finite or a
 * key time outside 0 .. length. The weight parser sets one track weight per
 * well-formed line, clamped to 0..1; a line that does not parse is ignored.
 */
#pragma once
#include "render/GameAnim.h"

// Outcome of Anim_ParseFile.
enum EAnimFileStatus
{
    ANIMFILE_OK,         // every track read
    ANIMFILE_BAD_MAGIC,  // the first four bytes are not "ANFL"
    ANIMFILE_NO_TRACKS,  // track count 0
    ANIMFILE_NO_KEYS,    // a track with key count 0
    ANIMFILE_TRUNCATED,  // the file ends before what its counts announce
    ANIMFILE_BAD_LENGTH, // length not positive and finite
    ANIMFILE_BAD_TIME,   // a key time outside 0 .. length
};

// Reads an animation file's bytes into out (its tracks emptied first).
EAnimFileStatus Anim_ParseFile(GArray<u8>& bytes, GAnimation& out);
// A short description of a failed status, for messages.
const char* Anim_FileStatusText(EAnimFileStatus status);
// Sets the weights that text gives to the tracks of anim.
void Anim_ParseWeights(const GString& text, GAnimation& anim);
// The weight file of an animation file: its path without the last three characters, then "wts".
GString Anim_WeightPath(const char* path);
