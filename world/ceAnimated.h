// A prop that carries one animated object (model, animation and material loaded together) and turns with
// its direction. It is a static prop whose model object also plays; loading is the animated object's work.
#pragma once

#include "world/ceStatic.h"

class ceAnimated : public ceStatic
{
public:
    ceAnimated();

    cBody* Spawn(const cString& newName) override;
    void Init() override; // the prop's model object becomes the animated object

    cAnimatedObject* animated; // the model object, a child module; null before Init
};
