/*
 * Keeps a string's text in its inline buffer or in a heap block and edits it in place. The
 * constructors begin with a valid empty inline string, then size and fill it. Resize picks the
 * storage and sets the length and terminator together, while Reserve alone allocates. Either can
 * change data, so a pointer taken from it may be stale after a call that grows the string.
 */
#include "core/GString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GString::GString() : heap(nullptr), capacity(0), count(0), data(local)
{
    local[0] = 0;
}

GString::GString(const char* text) : GString()
{
    u32 n = (u32)strlen(text);
    Resize(n);
    memcpy(data, text, n);
}

GString::GString(const GString& other) : GString()
{
    Resize(other.count);
    memcpy(data, other.data, other.count + 1);
}

GString::~GString()
{
    free(heap);
    heap = nullptr;
    capacity = 0;
    count = 0;
    data = nullptr;
}

void GString::Reserve(u32 n)
{
    // n is in bytes, so callers add one for the terminator. A replaced block at least doubles:
    // with capacity 40, a request for 41 allocates 80.
    if (capacity >= n)
        return;
    u32 size = n > 2 * capacity ? n : 2 * capacity;
    char* block = (char*)malloc(size);
    if (!block)
        abort();
    // The copy comes before the free because data may point into the old block, and it relies on
    // count still being the old length.
    memcpy(block, data, count + 1);
    free(heap);
    heap = block;
    data = block;
    capacity = size;
}

void GString::Resize(u32 n)
{
    if (!heap && n < 32)
        data = local;
    else
        Reserve(n + 1);
    data[n] = 0;
    count = n;
}

GString& GString::operator=(const GString& other)
{
    if (this == &other)
        return *this;
    Resize(other.count);
    memcpy(data, other.data, other.count + 1);
    return *this;
}

GString& GString::operator=(const char* text)
{
    if (text == heap)
        return *this;
    u32 n = (u32)strlen(text);
    if (text > data && text <= data + count)
    {
        // a tail of its own text: move it down before anything is terminated
        memmove(data, text, n + 1);
        count = n;
        return *this;
    }
    Resize(n);
    memmove(data, text, n);
    return *this;
}

GString& GString::operator+=(const GString& source)
{
    u32 n = count + source.count;
    if (heap || n >= 32)
        Reserve(n + 1);
    memcpy(data + count, source.data, source.count + 1);
    count = n;
    return *this;
}

GString& GString::Format(u32 maxLen, const char* format, ...)
{
    Resize(maxLen);
    va_list args;
    va_start(args, format);
    // Output beyond maxLen characters is cut off, so count is then measured from what was really
    // written.
    vsnprintf(data, (size_t)maxLen + 1, format, args);
    va_end(args);
    count = (u32)strlen(data);
    return *this;
}

void GString::Mid(const GString& source, u32 off, u32 size)
{
    u32 count = source.count;
    // off and size are also tested singly because their u32 sum can wrap: 1 + 0xFFFFFFFF is 0.
    G_ASSERT(off < count + 1 && size < count + 1 && off + size < count + 1);
    Resize(size);
    memmove(data, source.data + off, size);
}

void GString::Crop(u32 off, u32 size)
{
    G_ASSERT(off < count + 1 && size < count + 1 && off + size < count + 1);
    memmove(data, data + off, size);
    data[size] = 0;
    count = size;
}

void GString::Insert(u32 af, char ch)
{
    G_ASSERT(af <= count);
    // 31 characters and the terminator fill the inline buffer, so one more character needs 33
    // bytes.
    if (!heap && count == 31)
        Reserve(33);
    else if (heap && count + 1 == capacity)
        Reserve(2 * capacity);
    memmove(data + af + 1, data + af, count - af);
    data[af] = ch;
    count++;
    data[count] = 0;
}

u32 GString::FindLast(char ch) const
{
    // i stays one above the index tested, so the unsigned counter ends at 0 without wrapping and
    // an empty string skips the loop.
    for (u32 i = count; i > 0; i--)
        if (data[i - 1] == ch)
            return i - 1;
    return 0xFFFFFFFF;
}

int GString_Compare(const GString& a, const GString& b)
{
    return strcmp(a.data, b.data);
}
