// A start point of the garden: a placed body that marks where something begins. It does nothing by itself.
#pragma once

#include "render/cBody.h"

class ceStart : public cBody
{
public:
    ceStart();

    cBody* Spawn(const cString& newName) override;
};
