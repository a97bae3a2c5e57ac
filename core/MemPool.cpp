/*
 * Builds a pool whose buffer starts out as one free block, and at shutdown walks the block headers
 * to log those still marked in use. C_CreateMemPool only returns the record; the caller has to
 * store it in g_MemPool for C_ShutdownMemPool to report on it and free it.
 */
#include "core/MemPool.h"
#include "core/Error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static const u32 kPoolSize = 65536;
static const u32 kHeader = 8;
static const u32 kUsedBit = 0x80000000u;

SMemPool* g_MemPool = nullptr;

SMemPool* C_CreateMemPool()
{
    SMemPool* pool = (SMemPool*)calloc(1, sizeof(SMemPool));
    if (!pool)
        abort();
    pool->buffer = (u8*)malloc(kPoolSize);
    if (pool->buffer)
    {
        pool->size = kPoolSize;
        // One free block spans the buffer: 65536 - 8 = 65528 bytes, bit 31 clear.
        u32 header[2] = {kPoolSize - kHeader, 0};
        memcpy(pool->buffer, header, sizeof(header));
        pool->lastBlock = pool->buffer;
        pool->curBlock = pool->buffer;
    }
    return pool;
}

u32 SMemPool::DumpLeaks()
{
    C_Log("Dumping memory leaks...\n");
    u32 used = 0;
    if (!buffer)
        return 0;
    for (u8* block = buffer; block <= lastBlock;)
    {
        u32 header;
        memcpy(&header, block, sizeof(header));
        u32 bytes = header & ~kUsedBit;
        if (header & kUsedBit)
        {
            used++;
            C_Log("Used block %d: %d bytes @ 0x%llX\n", (int)used, (int)bytes,
                  (unsigned long long)(uintptr_t)(block + kHeader));
            C_Log("data(<32): ");
            for (u32 i = 0; i < bytes && i < 32; i++)
                C_Log("%c", block[kHeader + i]);
            C_Log("\n");
        }
        // The size excludes the header, so the initial block steps 8 + 65528 bytes, past
        // lastBlock, which ends the walk.
        block += kHeader + bytes;
    }
    return used;
}

void C_ShutdownMemPool()
{
    if (!g_MemPool)
        return;
    g_MemPool->DumpLeaks();
    free(g_MemPool->buffer);
    free(g_MemPool);
    g_MemPool = nullptr;
}
