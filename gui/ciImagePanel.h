// A widget that shows one picture: a sprite with a texture chosen by name, sized to the texture's image and
// tinted with a colour that can fade over time. A fade that ends fully transparent freezes the panel.
#pragma once

#include "base/cString.h"
#include "gui/cInterfaceObject.h"

#include <cstdint>

class cSprite;

class ciImagePanel : public cInterfaceObject
{
public:
    ciImagePanel();
    ~ciImagePanel() override;

    void Update(float step, float dt) override; // the colour fade, then the widget's
    void Rebuild() override;

    void SetTexture(const cString& name); // the same name again does nothing
    void SetColor(uint32_t argb);         // a running fade goes on
    uint32_t GetColor() const;
    void FadeTo(uint32_t argb, float seconds); // 0 seconds stops a running fade where it is
    bool IsFading() const { return fadeDuration != 0; }
    const cString& GetTextureName() const { return textureName; }
    cSprite* GetSprite() const { return sprite; }

private:
    cSprite* sprite; // in the model list
    cString textureName;
    float fadeElapsed;
    float fadeDuration; // 0: no fade under way
    uint32_t fadeStart;
    uint32_t fadeTarget;
};
