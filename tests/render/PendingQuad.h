// A model kind whose build leaves its one quad to be written when the geometry is first read: the quad
// stands at the x the model had at its build, and the writes are counted.
#pragma once

#include "render/QuadIndices.h"
#include "render/cModel.h"

class PendingQuad : public cModel
{
public:
    PendingQuad()
    {
        SetVertexFormat(VERTEX_XYZ_DIFFUSE);
        SetVertexCount(4, true);
        SetIndexCount(0, 6, true);
    }

    void Build() override
    {
        builtX = x;
        cModel::Build();
        geometryPending = true;
    }

    float x = 0;
    int writes = 0;

protected:
    void WriteGeometry() override
    {
        writes++;
        VertexDiffuse* v = reinterpret_cast<VertexDiffuse*>(vertexData);
        for (int i = 0; i < 4; i++)
            v[i] = {builtX + float(i % 2), float(i / 2), 0, 0xFFFFFFFFu};
        WriteQuadIndices(reinterpret_cast<uint16_t*>(slots[0].indexData), 0);
    }

private:
    float builtX = 0;
};
