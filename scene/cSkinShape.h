// A skin whose build fills the outline of its skinning records (their x and y) with a flat white polygon
// instead of colouring mesh vertices. Everything else is the skin's. The game makes none.
#pragma once

#include "base/cArray.h"
#include "scene/cSkin.h"

class cSkinShape : public cSkin
{
public:
    cSkinShape();
    ~cSkinShape() override;

    void Build() override;

private:
    cArray<int> workList; // corners still to be clipped; empty outside Build
};
