// An active prop of old world files. The world keeps no prototype of it, so spawning one fails with the
// world's warning; the class only gives the type word its home.
#pragma once

#include "render/cBody.h"

class ceActive : public cBody
{
public:
    ceActive();

    cBody* Spawn(const cString& newName) override;
};
