/*
 * Runs one text through its timed phases. Show stores the settings, hangs the text on the holder
 * or the HUD and starts the first phase; Update advances the timers and lays the text out again
 * from them, so only the drifting position accumulates. EndOfLife removes a HUD text and kills the
 * holder. Init must precede Show, which without a text stores its settings but starts nothing.
 */
#include "world/ceTextHolder.h"

#include "base/ColorHelpers.h"
#include "base/cMemoryPool.h"
#include "gui/cText.h"
#include "render/cModel.h"
#include "scene/cSprite.h"
#include "screens/cGameInterface.h"
#include "world/cGameWorld.h"

#include <cmath>

namespace
{
const float kPi = 3.14159265f;
const float kWorldBoxWidth = 128; // the text's box in the world, centred on the holder
const float kSlide = 1024;        // how far a sliding text comes from

// k runs from 0 to 255. Because of the shift by 8, an alpha of 255 with k = 255 becomes 254; the
// holding phase then uses the unfaded colour.
uint32_t Faded(uint32_t colour, int k)
{
    return SetColorAlpha(int(((colour >> 24) * uint32_t(k)) >> 8), colour);
}

cGameInterface* Hud()
{
    cGameWorld* world = GetGameWorld();
    return world ? world->GetHud() : nullptr;
}

void Detach(cBody* child)
{
    if (child->GetParent()) child->GetParent()->RemoveChild(child);
    child->SetParent(nullptr);
}
} // namespace

ceTextHolder::ceTextHolder()
    : arrow(nullptr), text(nullptr), state(kIdle), effect(kPlain), appearTime(0), holdTime(0),
      disappearTime(0), autoHide(false), worldSpace(true), topColour(0), bottomColour(0), size(0),
      phaseTimer(0), totalTime(0)
{
    type = "TEXTHOLDER";
}

ceTextHolder::~ceTextHolder()
{
    if (!text) return;
    cGameWorld* world = GetGameWorld();
    // A parent other than the holder means that the HUD still lists the text. A text in the world,
    // or one hanging nowhere, can be deleted at once.
    if (world && text->GetParent() && text->GetParent() != this)
        world->DeleteOnMainThread(
            text); // on the HUD, which the GUI may be walking while a load clears the world
    else
    {
        Detach(text); // before the body deletes its children
        delete text;
    }
    text = nullptr;
}

cBody* ceTextHolder::Spawn(const cString& newName)
{
    ceTextHolder* holder = NEW ceTextHolder();
    holder->SetName(newName);
    return holder;
}

void ceTextHolder::Init()
{
    text = NEW cText();
    text->SetFont("menufont_01");
    text->SetText(cString());

    arrow = NEW cSprite();
    // Zero alpha and zero size keep the arrow unseen until a phase with the arrow effect colours
    // and sizes it.
    arrow->SetColor(0x00FFFFFFu);
    arrow->SetMaterial("SYSTEM/zblended");
    arrow->SetTextureByName("gui/main/arrow", 0);
    arrow->SetSize(0, 0);
    arrow->SetUVRect(1, 1, 0, 0);
    arrow->Build();
    AddModel(arrow);

    JoinGroup("TextHolders");
}

void ceTextHolder::SetFont(const cString& fontName)
{
    if (text) text->SetFont(fontName);
}

void ceTextHolder::Show(bool inWorld, int newEffect, float appear, float hold, float disappear, bool hide,
                        const cVector3& where, const cString& message, float newSize, uint32_t top,
                        uint32_t bottom)
{
    worldSpace = inWorld;
    effect = newEffect;
    appearTime = appear;
    holdTime = hold;
    disappearTime = disappear;
    autoHide = hide;
    position = where;
    size = newSize;
    topColour = top;
    bottomColour = bottom;
    // Drift is reset here, so SetVelocity has to be called after Show.
    velocity = cVector3(0, 0, 0);
    if (!text) return;

    // Zero colours and sizes hide the text until the first layout in Update.
    text->SetFormat(1, 0, 0, 0, 0, 0, 0);
    text->SetText(message);
    state = kAppearing;
    // An earlier Show may have hung the text on the other kind of parent.
    Detach(text);
    text->SetPositionXYZ(0, 0, 0);
    if (worldSpace)
    {
        text->SetLinesRunDown(false);
        text->SetBillboard(true);
        text->SetPositionSync(false);
        text->SetSize(kWorldBoxWidth, 32);
        text->SetOffset(cVector3(-kWorldBoxWidth / 2, 0, 0));
        text->GetGlyphModel()->SetSlotMaterial(0, "SYSTEM/zblended");
        text->Rebuild();
        text->Attach(this);
    }
    else
    {
        text->SetLinesRunDown(true);
        text->SetBillboard(false);
        text->SetPositionSync(true);
        text->SetSize(1600, 64);
        text->SetOffset(cVector3(0, 0, 0));
        text->GetGlyphModel()->SetSlotMaterial(0, "SYSTEM/blendedgui");
        text->Rebuild();
        // without a HUD the text hangs nowhere and is not drawn
        if (cGameInterface* hud = Hud()) text->Attach(hud);
    }
}

void ceTextHolder::Update(float step, float dt)
{
    phaseTimer += step;
    totalTime += step;
    position = cVector3(position.x + velocity.x * step, position.y + velocity.y * step,
                        position.z + velocity.z * step);
    if (state == kAppearing)
    {
        if (phaseTimer >= appearTime)
        {
            state = kHolding;
            // The surplus carries over: with an appear time of 0.5 and the timer at 0.52, holding
            // starts at 0.02. A zero appear time goes straight to holding and so is never a
            // divisor.
            phaseTimer -= appearTime;
        }
        else
            LayOutPhase(true, phaseTimer / appearTime);
    }
    // A separate test, not an else, so a phase that has just begun is handled in the same step.
    if (state == kHolding)
    {
        if (phaseTimer >= holdTime && autoHide)
        {
            state = kDisappearing;
            phaseTimer -= holdTime;
        }
        else
        {
            LayOutHolding();
            // Since the timer wraps, switching auto-hide on later lets the text finish the current
            // hold period before it disappears.
            if (phaseTimer >= holdTime) phaseTimer = 0; // a holder without auto-hide stays
        }
    }
    if (state == kDisappearing)
    {
        if (phaseTimer >= disappearTime)
            EndOfLife();
        else
            LayOutPhase(false, (disappearTime - phaseTimer) / disappearTime);
    }
    cBody::Update(step, dt);
}

void ceTextHolder::Place(const cVector3& where)
{
    // In the world the holder moves and carries its child text along; on the HUD the text itself
    // moves, and z is ignored.
    if (worldSpace)
        SetPosition(where);
    else if (text)
        text->SetPos(where.x, where.y);
}

// p = 1 is fully shown. Zooming at p = 0.25 with size 20 gives k = 63, s = 1.75, characters of 35
// and a lift of 7.5. The arrow effect grows from nothing when appearing, but swells up to double
// size when disappearing.
void ceTextHolder::LayOutPhase(bool appearing, float p)
{
    if (!text || effect < kPlain || effect > kSlideFromRight) return; // such a text stays unseen
    int k = int(255 * p);
    float s = 1;
    if (effect == kZoom || (effect == kArrow && !appearing)) s = 2 - p;
    if (effect == kArrow && appearing) s = p;
    uint32_t top = effect == kPlain ? topColour : Faded(topColour, k);
    uint32_t bottom = effect == kPlain ? bottomColour : Faded(bottomColour, k);
    float charSize = (effect == kZoom || effect == kArrow) ? size * s : size;
    text->SetFormat(1, top, charSize, charSize, 0, bottom, 0);

    float x0 = worldSpace ? -kWorldBoxWidth / 2 : 0;
    float lift = size * (s - 1) / 2; // keeps a scaled text on its baseline
    float bob = 2 - std::sin(kPi * totalTime);
    cVector3 where = position;
    // Squaring slows the motion near rest: a slide of 1024 is still 256 away at p = 0.5 and 0 at p
    // = 1.
    float ease = (1 - p) * (1 - p);
    switch (effect)
    {
    case kZoom:
        text->SetOffset(cVector3(x0, lift, 0));
        break;
    case kArrow:
        if (worldSpace)
        {
            text->SetOffset(cVector3(x0, 3.5f * size * s + lift + bob, 0));
            where.z += -25 * ease;
        }
        else
            text->SetOffset(cVector3(0, lift, 0));
        break;
    case kSlideFromLeft:
    case kSlideFromRight:
        if (!worldSpace)
        {
            // A text from the left enters at -1024 and leaves towards +1024, crossing the screen;
            // one from the right does the reverse. In the world the slides only fade.
            float away = (effect == kSlideFromLeft) == appearing ? -kSlide : kSlide;
            where.x += away * ease;
        }
        break;
    default:
        break;
    }
    Place(where);

    if (effect == kArrow && arrow)
    {
        arrow->SetColor(SetColorAlpha((207 * k) >> 8, 0xFFFFFFFFu));
        arrow->SetSize(2.5f * size * s, 5 * size * s);
        float edge = 0.1f * std::sin(kPi * totalTime) - 0.1f;
        arrow->SetEdgeOffsets(0, edge, 0, edge);
    }
}

// Restores the exact size and full colours, since the last appearing step stopped short of p = 1.
void ceTextHolder::LayOutHolding()
{
    if (!text || effect < kPlain || effect > kSlideFromRight) return;
    text->SetFormat(1, topColour, size, size, 0, bottomColour, 0);
    if (!worldSpace)
        text->SetOffset(cVector3(0, 0, 0));
    else if (effect == kArrow)
        text->SetOffset(cVector3(-kWorldBoxWidth / 2, 3.5f * size + 2 - std::sin(kPi * totalTime), 0));
    else
        text->SetOffset(cVector3(-kWorldBoxWidth / 2, 0, 0));
    Place(position);
    if (effect == kArrow && arrow)
    {
        // The same formula on totalTime as in LayOutPhase, so the sway between -0.2 and 0 runs on
        // without a jump when the phase changes.
        float edge = 0.1f * std::sin(kPi * totalTime) - 0.1f;
        arrow->SetEdgeOffsets(0, edge, 0, edge);
    }
}

void ceTextHolder::EndOfLife()
{
    phaseTimer = 0;
    state = kIdle;
    cGameInterface* hud = Hud();
    // A world text is left for the destructor. After the deletion the null pointer makes the
    // layout methods and the destructor skip the text.
    if (!worldSpace && hud && text)
    {
        Detach(text);
        delete text;
        text = nullptr;
    }
    Kill();
}
