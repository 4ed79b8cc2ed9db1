// The order key every named object carries: an integer key or a float key, chosen by a flag.
// Modules use it as their save priority, layers as their draw priority; the sorts live in cArray.
#pragma once

class cSortable
{
public:
    void SetKey(int k)
    {
        key = k;
        useFloatKey = false;
    }
    void SetFloatKey(float k)
    {
        floatKey = k;
        useFloatKey = true;
    }

    int key = 0; // compared signed
    float floatKey = 0.0f;
    bool useFloatKey = false; // read from the first element of a sort, for the whole sort
};
