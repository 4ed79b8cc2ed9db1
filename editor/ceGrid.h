// The editor's grid entity: a plane that the editor's selection ray meets, holding the values of the grid it
// shows (size, spacing, highlight interval, colours). A written value is stored and the grid marked for a
// rebuild; drawing the lines is the grid mesh's work.
#pragma once

#include "scene/cpPlane.h"

#include <cstdint>

class ceGrid : public cpPlane
{
public:
    static constexpr int kFirstProperty = 26;

    // the values the grid mesh is built from
    struct cGridValues
    {
        int size = 0;
        float spacing = 0;
        int highlightEvery = 0;
        uint32_t color = 0;
        uint32_t colorHighlight = 0;
        bool rebuild = false;
    };

    ceGrid();

    cBody* Spawn(const cString& newName) override;
    void Init() override; // joins "Helpers" (never saved with the world), then the rigid body's groups
    void UpdateProperty(cProperty* property) override; // the written values stand as they are
    void CommitProperty(cProperty* property) override;

    cGridValues grid;
};
