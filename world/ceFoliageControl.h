// A placed area where grass grows, read by the world's grass rebuild: its shape and size, the blades'
// function, colour, size range, model slot and count. It holds the values only; the rebuild scatters.
#pragma once

#include "render/cBody.h"

class ceFoliageControl : public cBody
{
public:
    ceFoliageControl();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "FoliageControls"
};
