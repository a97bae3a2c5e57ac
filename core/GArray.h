/*
 * GArray<T>: a growable array that owns one block of elements.
 *
 * The block is raw storage: elements 0 to count - 1 are constructed, the slots
 * behind them are not. Elements are copy-constructed into place and destroyed in
 * place, never moved bitwise (a GString points into itself). Insertion into a
 * full array doubles the block (the first block holds one element); Reserve and
 * Resize allocate exactly what they are asked for. The block only grows: removal
 * keeps it, and only Free or destruction releases it. A capacity that would
 * not fit in u32, or whose bytes would not fit in size_t, stops the program at
 * the assertion; it never wraps.
 */
#pragma once
#include "core/Error.h"
#include "core/Types.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
struct GArray
{
    T* data;       // the element block, or null while there is none
    u32 capacity;  // element slots in the block
    u32 count;     // live elements

    GArray() : data(nullptr), capacity(0), count(0) {}
    GArray(const GArray& other) : GArray() { *this = other; }
    ~GArray() { Free(); }

    u32 Size() const { return count; }
    T& operator[](u32 at) { G_ASSERT(at < count); return data[at]; }
    const T& operator[](u32 at) const { G_ASSERT(at < count); return data[at]; }

    // Grows the block to exactly n slots when it holds fewer.
    void Reserve(u32 n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "element alignment beyond the heap's");
        if (capacity >= n)
            return;
        G_ASSERT(n <= SIZE_MAX / sizeof(T));
        T* block = (T*)::operator new(sizeof(T) * (size_t)n);
        for (u32 i = 0; i < count; i++)
        {
            new (&block[i]) T(data[i]);
            data[i].~T();
        }
        ::operator delete(data);
        data = block;
        capacity = n;
    }

    // Sets the count to n, default-constructing new elements (plain data stays
    // uninitialised) or destroying the last ones; the block never shrinks.
    void Resize(u32 n)
    {
        Reserve(n);
        while (count < n)
        {
            new (&data[count]) T;
            count++;
        }
        while (count > n)
        {
            count--;
            data[count].~T();
        }
    }

    // Inserts a copy of value before element at (at = count appends).
    void Insert(u32 at, const T& value)
    {
        G_ASSERT(at <= count);
        if (Holds(&value))
        {
            const T copy(value);
            InsertCopy(at, copy);
            return;
        }
        InsertCopy(at, value);
    }

    // Removes elements from to to, both included; the block stays.
    void RemoveRange(u32 from, u32 to)
    {
        G_ASSERT(from < count && to < count && from <= to);
        u32 n = to - from + 1;
        for (u32 i = from; i <= to; i++)
            data[i].~T();
        for (u32 i = from; i < count - n; i++)
        {
            new (&data[i]) T(data[i + n]);
            data[i + n].~T();
        }
        count -= n;
    }

    // Removes elements 0 to to; with to = count - 1 it empties the array.
    void RemoveUpTo(u32 to) { RemoveRange(0, to); }

    // Destroys every element and releases the block.
    void Free()
    {
        for (u32 i = 0; i < count; i++)
            data[i].~T();
        ::operator delete(data);
        data = nullptr;
        capacity = 0;
        count = 0;
    }

    // Element-wise copy; copying an array onto itself leaves it unchanged.
    GArray& operator=(const GArray& other)
    {
        Resize(other.count);
        for (u32 i = 0; i < other.count; i++)
            (*this)[i] = other[i];
        return *this;
    }

private:
    // Whether p points into one of the live elements.
    bool Holds(const T* p) const
    {
        uintptr_t at = (uintptr_t)p, begin = (uintptr_t)data;
        return at >= begin && at < begin + sizeof(T) * (size_t)count;
    }

    // Insert for a value that lives outside the block.
    void InsertCopy(u32 at, const T& value)
    {
        if (count == capacity)
        {
            G_ASSERT(capacity <= UINT32_MAX / 2);  // doubling must not wrap
            Reserve(2 * capacity);
        }
        if (!data)
            Reserve(1);
        if (at == count)
        {
            new (&data[count]) T(value);
        }
        else
        {
            new (&data[count]) T(data[count - 1]);
            for (u32 i = count - 1; i > at; i--)
                data[i] = data[i - 1];
            data[at] = value;
        }
        count++;
    }
};

// Walks an array by index; iterators compare only within one array.
template <class T>
struct GArrayIterator
{
    GArray<T>* cnt;  // the array walked
    u32 index;       // the element designated

    GArrayIterator(GArray<T>* cnt, u32 index) : cnt(cnt), index(index) {}

    T& operator*() const { return (*cnt)[index]; }
    T* operator->() const { return &(*cnt)[index]; }
    GArrayIterator& operator++() { index++; return *this; }
    GArrayIterator operator+(u32 n) const { return GArrayIterator(cnt, index + n); }
    u32 operator-(const GArrayIterator& other) const
    {
        G_ASSERT(cnt == other.cnt);
        return index - other.index;
    }
    bool operator==(const GArrayIterator& other) const
    {
        G_ASSERT(cnt == other.cnt);
        return index == other.index;
    }
    bool operator!=(const GArrayIterator& other) const { return !(*this == other); }

    // Exchanges the two elements the iterators designate.
    void Swap(const GArrayIterator& other) const
    {
        T& a = **this;
        T& b = *other;
        T saved(a);
        a = b;
        b = saved;
    }
};
