// The container template of the engine: a growable array of plain elements (mostly pointers), grown
// through the pool in steps of 16 elements and never shrunk until cleared. It owns its storage, never
// what its pointer elements point to; elements are copied bit by bit and never constructed or destroyed.
#pragma once

#include "base/cMemoryPool.h"
#include "base/cSortable.h"

#include <cstring>

template <typename T> class cArray
{
public:
    cArray() {}
    cArray(const cArray& other) { CopyFrom(other); }
    cArray& operator=(const cArray& other)
    {
        if (&other != this)
        {
            count = 0;
            CopyFrom(other);
        }
        return *this;
    }
    ~cArray() { Clear(); }

    int Add(const T& element) // index of the new element
    {
        // room for one more: the capacity is whole grow steps, so Grow would keep the storage
        if (static_cast<size_t>(count) * sizeof(T) < static_cast<size_t>(capacity))
        {
            data[count] = element;
            return count++;
        }
        return AddGrown(element);
    }
    void InsertAt(int index, const T& element) // -1 (or any index outside 0..count) appends
    {
        T copy = element;
        if (index < 0 || index > count) index = count;
        if (!Grow(count + 1)) return;
        std::memmove(static_cast<void*>(data + index + 1), static_cast<const void*>(data + index),
                     sizeof(T) * (count - index));
        data[index] = copy;
        count++;
    }
    void RemoveAt(int index) // -1 removes the last element; storage kept; other indices outside do nothing
    {
        if (index == -1) index = count - 1;
        if (index < 0 || index >= count) return; // nothing stands there
        std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
                     sizeof(T) * (count - index - 1));
        count--;
    }
    int Find(const T& value) const // the last equal element, or -1
    {
        for (int i = count - 1; i >= 0; i--)
            if (data[i] == value) return i;
        return -1;
    }
    bool Contains(const T& value) const { return Find(value) >= 0; }
    int RemoveValue(const T& value) // number removed
    {
        int removed = 0;
        for (int i = Find(value); i >= 0; i = Find(value))
        {
            RemoveAt(i);
            removed++;
        }
        return removed;
    }
    void SetCount(int n) // new elements are not initialised
    {
        if (n < 0) n = 0;
        if (Grow(n)) count = n;
    }
    void Clear() // releases the storage; the grow step stays
    {
        if (!data) return;
        cMemoryPool::Get().Free(data);
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; } // in bytes
    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* GetData() { return data; }

    // exchange sorts of pointers to cSortable objects; the exact exchanges are relied on for the order
    // of equal keys (the ascending sort swaps equal keys every time it runs)
    void SortDescending()
    {
        if (count == 0) return;
        if (Sortable(0)->useFloatKey)
        {
            for (int i = 0; i < count - 1; i++)
                for (int j = i + 1; j < count; j++)
                    if (Sortable(i)->floatKey < Sortable(j)->floatKey) Swap(i, j);
        }
        else
        {
            for (int i = 0; i < count - 1; i++)
                for (int j = i + 1; j < count; j++)
                    if (Sortable(i)->key < Sortable(j)->key) Swap(i, j);
        }
    }
    void SortAscending()
    {
        if (count == 0) return;
        if (Sortable(0)->useFloatKey)
        {
            for (int i = 0; i < count - 1; i++)
                for (int j = i + 1; j < count; j++)
                    if (!(Sortable(i)->floatKey < Sortable(j)->floatKey)) Swap(i, j);
        }
        else
        {
            for (int i = 0; i < count - 1; i++)
                for (int j = i + 1; j < count; j++)
                    if (!(Sortable(i)->key < Sortable(j)->key)) Swap(i, j);
        }
    }

private:
    const cSortable* Sortable(int i) const { return data[i]; }
    void Swap(int i, int j)
    {
        T t = data[i];
        data[i] = data[j];
        data[j] = t;
    }
    [[gnu::noinline]] int AddGrown(const T& element)
    {
        T copy = element; // the element may live in the storage that grows
        if (!Grow(count + 1)) return -1;
        data[count] = copy;
        return count++;
    }
    bool Grow(int n)
    {
        long long needed = 0;
        if (n > 0)
        {
            long long steps = (static_cast<long long>(n) + growStep - 1) / growStep * growStep;
            needed = (steps > 16 ? steps : 16) * static_cast<long long>(sizeof(T));
        }
        if (needed <= capacity) return true;
        if (needed > 0x7fffffff)
            return false; // the capacity is counted in 32-bit bytes: a wrapped count would pass as room
        void* grown = cMemoryPool::Get().Realloc(data, static_cast<size_t>(needed), "base/cArray", 257);
        if (!grown) return false;
        data = static_cast<T*>(grown);
        capacity = static_cast<int>(needed);
        return true;
    }
    void CopyFrom(const cArray& other)
    {
        if (other.count && Grow(other.count))
        {
            std::memcpy(static_cast<void*>(data), static_cast<const void*>(other.data),
                        sizeof(T) * other.count);
            count = other.count;
        }
    }

    int count = 0;
    int capacity = 0;  // bytes
    int growStep = 16; // elements
    T* data = nullptr;
};
