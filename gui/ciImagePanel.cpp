/*
 * Shows a texture on one sprite and runs its colour fade. FadeTo only records the start, target
 * and duration; Update advances the fade and passes the mixed colour to SetColor, and Rebuild
 * copies the widget's size to the sprite.
 */
#include "gui/ciImagePanel.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "render/cTexture.h"
#include "scene/cSprite.h"

ciImagePanel::ciImagePanel() : sprite(nullptr), fadeElapsed(0), fadeDuration(0), fadeStart(0), fadeTarget(0)
{
    type = "IMAGEPANEL";
    sprite = NEW cSprite;
    sprite->SetMaterial("SYSTEM/blendedgui");
    AddModel(sprite);
    MarkDirty();
}

ciImagePanel::~ciImagePanel() {}

void ciImagePanel::SetTexture(const cString& name)
{
    if (name == textureName) return;
    // When no texture is found the slot keeps its old picture, yet the name is still stored below,
    // so asking again for it returns early.
    if (cTexture* texture = FindTexture(name)) sprite->SetSlotTexture(0, texture, 0);
    sprite->EnsureSlots(1);
    if (cTexture* current = sprite->GetSlotTexture(0, 0))
    {
        width = float(current->GetImageWidth());
        height = float(current->GetImageHeight());
        MarkDirty();
    }
    textureName = name;
}

uint32_t ciImagePanel::GetColor() const
{
    return sprite->GetColor();
}

void ciImagePanel::SetColor(uint32_t argb)
{
    if (sprite->GetColor() == argb) return;
    sprite->SetColor(argb);
    sprite->SetDirty();
}

void ciImagePanel::FadeTo(uint32_t argb, float seconds)
{
    if (fadeDuration == 0 && argb == GetColor()) return;
    if (fadeDuration != 0 && argb == fadeTarget) return;
    fadeElapsed = 0;
    fadeDuration = seconds;
    fadeStart = GetColor();
    fadeTarget = argb;
}

void ciImagePanel::Update(float step, float dt)
{
    if (fadeDuration != 0)
    {
        SetFrozen(false);
        fadeElapsed += step;
        // The clamp makes the last factor exactly 1 and lets the equality test below end the fade.
        if (fadeElapsed > fadeDuration) fadeElapsed = fadeDuration;
        SetColor(LerpColor(fadeStart, fadeTarget, fadeElapsed / fadeDuration));
        if (fadeElapsed == fadeDuration)
        {
            fadeDuration = fadeElapsed = 0;
            // Only the target's alpha byte counts: 0x00FFFFFF freezes the panel, 0x01000000
            // doesn't.
            if ((fadeTarget >> 24) == 0) SetFrozen(true);
        }
    }
    cInterfaceObject::Update(step, dt);
}

void ciImagePanel::Rebuild()
{
    sprite->SetDirty();
    sprite->SetSize(width, height);
    sprite->SetPosition(width / 2 - 1, height / 2 - 1, 0);
    sprite->Build();
    cInterfaceObject::Rebuild();
}
