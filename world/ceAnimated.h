// A prop that carries one animated object (model, animation and material loaded together) and turns with
// its direction. Loading the object is the animated object's own work; without one the prop draws nothing.
#pragma once

#include "render/cBody.h"

class cAnimatedObject;

class ceAnimated : public cBody
{
public:
    ceAnimated();

    cBody* Spawn(const cString& newName) override;

    cAnimatedObject* animated; // a child module when loaded; null until then
};
