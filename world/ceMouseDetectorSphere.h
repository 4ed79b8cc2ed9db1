// The invisible clickable volume of a flower or an item: the world marks it hovered while the game's pick ray
// picks it and clicked when the player presses over it; its owner polls both and consumes the click once.
#pragma once

#include "scene/cpSphere.h"
#include "world/cBodyWatcher.h"

class ceMouseDetectorSphere final : public cpSphere, public cBodyWatcher
{
public:
    ceMouseDetectorSphere();

    cBody* Spawn(const cString& newName) override;
    void Init() override; // joins "MouseDetectorSpheres", then the rigid body's groups
    void ForgetBody(cBody* body) override;

    void SetHover() { hovered = true; }
    void ClearHover() { hovered = false; }
    bool IsHovered() const { return hovered; }
    void SetClicked() { clicked = true; }
    bool ConsumeClick() // true once per click
    {
        if (!clicked) return false;
        clicked = false;
        return true;
    }
    bool IsClicked() const { return clicked; }
    void SetOwner(cBody* body) { owner = body; }
    cBody* GetOwner() const { return owner; }

private:
    bool hovered;
    bool clicked;
    cBody* owner; // not owned: the flower or item the sphere belongs to
};
