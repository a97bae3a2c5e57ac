/*
 * GString: the engine's byte string.
 *
 * Text of up to 31 characters lives in the inline buffer `local`; once the
 * storage must hold more, the text moves to one heap block that the string
 * keeps (and only grows) for the rest of its life. `data` always points at
 * whichever holds the text and is always zero-terminated. The string points
 * into itself, so it is copied through its constructors, never bitwise.
 */
#pragma once
#include "core/Error.h"
#include "core/Types.h"

struct GString
{
    char* heap;      // heap block, or null while the text is in `local`
    u32 capacity;    // heap block size in bytes (terminator included), 0 without one
    u32 count;       // characters, terminator excluded
    char local[32];  // inline text: up to 31 characters and the terminator
    char* data;      // the text: `local` or `heap`

    GString();
    GString(const char* text);
    GString(const GString& other);
    ~GString();

    u32 Size() const { return count; }
    char& operator[](u32 at) { G_ASSERT(at < count); return data[at]; }
    const char& operator[](u32 at) const { G_ASSERT(at < count); return data[at]; }

    void Reserve(u32 n);
    void Resize(u32 n);

    GString& operator=(const GString& other);
    GString& operator=(const char* text);
    GString& operator+=(const GString& source);
    GString& Format(u32 maxLen, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void Mid(const GString& source, u32 off, u32 size);
    void Crop(u32 off, u32 size);
    void Insert(u32 af, char ch);
    u32 FindLast(char ch) const;
};

// Byte-wise comparison as strcmp does it.
int GString_Compare(const GString& a, const GString& b);

inline bool operator==(const GString& a, const GString& b) { return GString_Compare(a, b) == 0; }
inline bool operator!=(const GString& a, const GString& b) { return GString_Compare(a, b) != 0; }
inline bool operator<(const GString& a, const GString& b) { return GString_Compare(a, b) < 0; }
inline bool operator>(const GString& a, const GString& b) { return GString_Compare(a, b) > 0; }
inline bool operator<=(const GString& a, const GString& b) { return GString_Compare(a, b) <= 0; }
inline bool operator>=(const GString& a, const GString& b) { return GString_Compare(a, b) >= 0; }
