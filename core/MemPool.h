/*
 * The memory pool record: a 64 KiB buffer of blocks (8-byte header: u32 size
 * with bit 31 set while in use, then a zero u32). Nothing allocates from it;
 * it exists so that its leak report runs at shutdown.
 */
#pragma once
#include "core/Types.h"

struct SMemPool
{
    u32 size;        // buffer size in bytes, 0 when no buffer was obtained
    u8* lastBlock;   // header of the last block; walks stop after it
    u8* buffer;      // the pool's buffer, or null
    u8* curBlock;    // the current block
    u32 reserved[15];

    u32 DumpLeaks();  // prints the report, returns the number of blocks in use
};

extern SMemPool* g_MemPool;

SMemPool* C_CreateMemPool();
void C_ShutdownMemPool();  // leak report on g_MemPool, then frees it
