// What the mesh tests read back from a built model: its used vertices in one of the builds' layouts, the
// 16-bit indices of slot 0, and both as the bytes a reader takes.
#pragma once

#include "render/cModel.h"

#include <cstring>
#include <string>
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

// the used vertex bytes and slot 0's used index bytes
inline std::string UsedGeometry(cModel& model)
{
    std::string bytes(reinterpret_cast<const char*>(model.GetVertexData()),
                      size_t(model.GetVertexCount() * cModel::GetStride(model.GetVertexFormat())));
    bytes.append(reinterpret_cast<const char*>(model.GetIndexData(0)),
                 size_t(model.GetIndexCount(0) * cModel::GetIndexSize(model.GetIndexFormat())));
    return bytes;
}
