/*
 * A check of a WAV file's RIFF structure, made before the file is handed to
 * freealut, which allocates whatever a chunk's length claims before it finds
 * the file too short. Accepted: "RIFF", a length that the file holds, "WAVE",
 * then chunks (id, length, data padded to an even length) none of which claims
 * more than the RIFF length leaves, among them a "fmt " chunk of at least 16
 * bytes before a "data" chunk. Private to the sound folder.
 */
#pragma once

// Whether the file at path can be read and is structured as above.
bool Sound_WaveChunksValid(const char* path);
