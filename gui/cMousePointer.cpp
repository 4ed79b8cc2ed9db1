/*
 * Draws the mouse cursor in one of two looks, a textured sprite or an arrow with a soft shadow.
 * Build makes the three models once, SetTexture switches to the sprite, and Rebuild shapes the
 * arrow and shadow and shows whichever models fit the mode. Build has to run before SetTexture for
 * the texture to take hold. Both mark the widget dirty, so the next transform does the layout.
 */
#include "gui/cMousePointer.h"

#include "base/cMatrix4.h"
#include "base/cMemoryPool.h"
#include "render/cTexture.h"
#include "scene/cRadialPoly.h"
#include "scene/cSprite.h"

namespace
{
const float kArrowTurn = -1.0471976f; // -60 degrees
}

cMousePointer::cMousePointer() : arrow(nullptr), shadow(nullptr), color(0xFF0000FF), mode(0), sprite(nullptr)
{
    SetKey(4000);
    type = "MOUSEPOINTER";
    SetName("MousePointer");
}

void cMousePointer::Build()
{
    // A second call would add another three models.
    if (built) return;
    sprite = NEW cSprite;
    arrow = NEW cRadialPoly;
    shadow = NEW cRadialPoly;
    sprite->SetMaterial("SYSTEM/blendedgui");
    arrow->SetMaterial("SYSTEM/blendedgui");
    shadow->SetMaterial("SYSTEM/blendedgui");
    // Hidden until Rebuild picks the look from the mode.
    sprite->SetVisible(false);
    arrow->SetYDown();
    shadow->SetYDown();
    AddModel(sprite);
    AddModel(arrow);
    AddModel(shadow);
    built = true;
    MarkDirty();
}

void cMousePointer::SetTexture(const cString& textureName)
{
    mode = 1;
    if (!sprite) return;
    if (cTexture* texture = FindTexture(textureName)) sprite->SetSlotTexture(0, texture, 0);
    sprite->EnsureSlots(1);
    // Reading the slot back keeps the size in step with the texture in use when no new one was
    // found; a 64 x 64 image gives 83.2 x 83.2.
    if (cTexture* current = sprite->GetSlotTexture(0, 0))
    {
        sprite->SetDirty();
        sprite->SetSize(1.3f * float(current->GetImageWidth()), 1.3f * float(current->GetImageHeight()));
        sprite->SetCornerAnchor(true);
        sprite->SetPosition(-16, -26, 0);
    }
    MarkDirty();
}

void cMousePointer::Rebuild()
{
    if (arrow && shadow && sprite)
    {
        cMatrix4 turn;
        cMatrix4::RotateZ(turn, kArrowTurn);
        // A unit vector turned with the arrow, so 24 and 30 below are plain distances from the
        // widget's origin.
        cVector3 q(0, 1, 0);
        q *= turn;

        arrow->SetSides(4);
        // Only the RGB comes from color: 0xFF0000FF becomes 0x400000FF here and 0x600000FF for the
        // shadow.
        arrow->SetColor((color & 0x00FFFFFF) | 0x40000000);
        arrow->SetProfilePoint(0, 0, 1, 0);
        arrow->SetProfilePoint(1, -0.75f, -1, 0);
        arrow->SetProfilePoint(2, 0, -0.5f, 0);
        arrow->SetProfilePoint(3, 0.75f, -1, 0);
        arrow->SetSegmentXYZ(0, 24, kArrowTurn, 0xC0FFFFFF);
        arrow->SetSegmentXYZ(1, 6, 0, 0x00FFFFFF);
        arrow->Build();
        arrow->SetPosition(24 * q.x, 24 * q.y, 24 * q.z);

        shadow->SetSides(16);
        shadow->SetColor((color & 0x00FFFFFF) | 0x60000000);
        shadow->SetSegmentXYZ(0, 40, 0, 0x00FFFFFF);
        shadow->Build();
        shadow->SetPosition(30 * q.x, 30 * q.y, 30 * q.z);

        if (mode == 0)
        {
            arrow->SetVisible(true);
            shadow->SetVisible(true);
            sprite->SetVisible(false);
        }
        else if (mode == 1)
        {
            arrow->SetVisible(false);
            shadow->SetVisible(false);
            sprite->SetVisible(true);
        }
    }
    cInterfaceObject::Rebuild();
}
