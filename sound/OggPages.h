/*
 * A check of an Ogg file's page framing, made before the file is handed to the
 * Vorbis decoder: the system's libogg corrupts its heap on some damaged
 * framings (its page intake trusts a segment table that the decoder's seek
 * can pair with another page's body), so a file is played only when every
 * byte of it belongs to a page that a plain reading of the format accepts.
 *
 * Accepted: pages one after another from the first byte to the last, each
 * with the capture pattern, version 0, no unknown header flags, a body that
 * the file holds and a matching checksum; every logical stream begins with
 * its BOS page (several BOS pages at the start of a link, or a new link once
 * every stream of the last one has ended), its pages numbered one after
 * another, its continued-packet flag set exactly when its previous page ended
 * inside a packet, its granule positions never falling (-1: no packet ends on
 * the page), nothing after its EOS page and no packet cut by it. Private to
 * the sound folder.
 */
#pragma once
#include <cstdio>

// Whether the file from its current position to its end is framed as above;
// reads the file through, leaving its position at the end or where it failed.
bool Sound_OggPagesValid(FILE* file);
