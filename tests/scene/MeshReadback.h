// What the mesh tests read back from a built model: its used vertices in one of the builds' layouts and
// the 16-bit indices of slot 0.
#pragma once

#include "render/cModel.h"

#include <cstring>
#include <vector>

template <typename V> std::vector<V> Vertices(cModel& model)
{
    std::vector<V> out(size_t(model.GetVertexCount()));
    if (!out.empty()) std::memcpy(out.data(), model.GetVertexData(), out.size() * sizeof(V));
    return out;
}

inline std::vector<int> Indices(cModel& model)
{
    std::vector<int> out;
    const uint16_t* at = reinterpret_cast<const uint16_t*>(model.GetIndexData(0));
    for (int i = 0; i < model.GetIndexCount(0); i++)
        out.push_back(at[i]);
    return out;
}
