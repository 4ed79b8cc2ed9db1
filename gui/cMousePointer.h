// The engine's own mouse cursor: a root widget that the GUI root places at the mouse on every move. It
// shows a textured sprite (what the program uses) or a procedural arrow with a soft shadow. It is
// mouse-transparent, so the hit test never finds it.
#pragma once

#include "gui/cInterfaceObject.h"

#include <cstdint>

class cRadialPoly;
class cSprite;

class cMousePointer : public cInterfaceObject
{
public:
    cMousePointer();

    void Build() override;
    void Rebuild() override;

    void
    SetTexture(const cString& textureName); // switches to the sprite; a missing texture keeps the old one
    void SetColor(uint32_t argb) { color = argb; }
    int GetMode() const { return mode; }
    cSprite* GetSprite() const { return sprite; }
    cRadialPoly* GetArrow() const { return arrow; }
    cRadialPoly* GetShadow() const { return shadow; }

private:
    cRadialPoly* arrow;  // in the model list
    cRadialPoly* shadow; // in the model list
    uint32_t color;      // of the arrow and the shadow; their alpha is their own
    int mode;            // 0 the procedural arrow, 1 the sprite
    cSprite* sprite;     // in the model list
};
