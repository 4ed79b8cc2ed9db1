// A placed area where grass grows, read by the world's grass rebuild: its shape and size, the blades'
// count, size range, colour, function and model slot. It holds the values only; the rebuild scatters.
// Every control lives in the group "FoliageControls" from its spawn to its deletion.
#pragma once

#include "render/cBody.h"

class ceFoliageControl : public cBody
{
public:
    ceFoliageControl();
    ~ceFoliageControl() override;

    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    cBody* Spawn(const cString& newName) override; // the new control joins "FoliageControls"
};
