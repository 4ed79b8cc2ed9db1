/*
 * Fades by moving the level between 0 and 1 in Update and turning it into the alpha of one
 * rectangle in Rebuild. Until Build has made that rectangle, a fade changes just the numbers. The
 * fade calls set the state and speed, Update ends the fade at 0 or 1, and a fader that has faded
 * out is hidden.
 */
#include "gui/cFader.h"

#include "base/cMemoryPool.h"
#include "render/cRectangle.h"

cFader::cFader() : color(0xFF000000), level(0), speed(1.0f), state(FADER_CLEAR), rectangle(nullptr)
{
    type = "FADER";
    SetName("Fader");
}

void cFader::Build()
{
    if (built) return;
    rectangle = NEW cRectangle;
    rectangle->SetColors(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    rectangle->SetSize(0, 0);
    rectangle->SetMaterial("SYSTEM/blendedgui");
    AddModel(rectangle);
    SetVisible(false);
    built = true;
}

void cFader::DestroyVisuals()
{
    if (!built) return;
    RemoveModel(rectangle);
    delete rectangle;
    rectangle = nullptr;
    built = false;
}

void cFader::Cover()
{
    level = 1;
    speed = 0;
    // With level 1 and speed 0 the next Update finds the end already reached, rebuilds once and
    // sets FADER_COVERED.
    state = FADER_FADINGIN;
    SetVisible(true);
}

void cFader::FadeIn(float seconds)
{
    state = FADER_FADINGIN;
    SetVisible(true);
    if (seconds > 0)
    {
        // The speed is for the whole range: from level 0.5, a fade of 2 seconds runs at 0.5 per
        // second and takes 1 second.
        speed = 1.0f / seconds;
        return;
    }
    // a fade without time would divide by zero; it is over before it starts
    speed = 0;
    level = 1;
    state = FADER_COVERED;
    Rebuild();
}

void cFader::FadeOut(float seconds)
{
    state = FADER_FADINGOUT;
    SetVisible(true);
    if (seconds > 0)
    {
        speed = 1.0f / seconds;
        return;
    }
    speed = 0;
    level = 0;
    state = FADER_CLEAR;
    SetVisible(false);
    Rebuild();
}

void cFader::Update(float step, float dt)
{
    cInterfaceObject::Update(step, dt);
    if (state == FADER_FADINGIN)
    {
        level += speed * step;
        if (level >= 1)
        {
            level = 1;
            state = FADER_COVERED;
        }
        Rebuild();
    }
    else if (state == FADER_FADINGOUT)
    {
        level -= speed * step;
        if (level <= 0)
        {
            level = 0;
            state = FADER_CLEAR;
            SetVisible(false);
        }
        Rebuild();
    }
}

void cFader::Rebuild()
{
    if (rectangle)
    {
        // Alpha 0xFF at level 0.5 gives 127.5, cut to 127.
        uint32_t alpha = uint32_t(float(color >> 24) * level);
        uint32_t corner = alpha << 24 | (color & 0x00FFFFFF);
        rectangle->SetColors(corner, corner, corner, corner);
        rectangle->SetSize(GetVirtualWidth(), 1200.0f);
        rectangle->Build();
    }
    cInterfaceObject::Rebuild();
}
