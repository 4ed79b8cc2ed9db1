// A static prop that plays one looping skeletal animation: a decoration of the garden, or a part another
// entity spawns for itself (a bee's cans, an item's machine parts). Loading happens when "Model" or
// "Animation" is written; "MinPlaySpeed" and "MaxPlaySpeed" are kept and saved, the animation plays at 1.
#pragma once

#include "world/ceStatic.h"

class ceAnimated : public ceStatic
{
public:
    static constexpr int kAnimationProperty = 24;
    static constexpr int kMinPlaySpeedProperty = 25;
    static constexpr int kMaxPlaySpeedProperty = 26;

    ceAnimated();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;

private:
    void PlayNamedAnimation(const cString& name); // slot 0, looping, speed 1, from the start
};
