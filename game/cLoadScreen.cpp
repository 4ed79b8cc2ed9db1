/*
 * Draws a loading view in a layer of its own: one animated insect against white fog, blurred on
 * wider screens. The constructor builds the layer, the optional blur and a single animated object,
 * which SetBug later refills with another model. PickLoadingBug draws the insect and Show only
 * switches the layer, so a change of insect has to be asked for separately. The layer and the
 * insect belong to this object, while the blur's cover rectangle is handed to the GUI.
 */
#include "game/cLoadScreen.h"

#include "base/cMatrix4.h"
#include "base/cMemoryPool.h"
#include "core/cOstra.h"
#include "gui/cInterface.h"
#include "platform/time.h"
#include "render/cLayer.h"
#include "render/cRectangle.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cmatBlur.h"
#include "scene/cAnimatedObject.h"

#include <cmath>

namespace
{
struct cLoadingBug
{
    const char* model;
    const char* animation;
    float height;
};

// the pests stand lower in the view than the bees, all inside the fog
const cLoadingBug kBugs[cLoadScreen::kBugCount] = {
    {"Bugs/bee", "Bugs/bee_idle", -4},
    {"Bugs/bee_smart", "Bugs/bee_smart_idle", -4},
    {"Bugs/bee_strong", "Bugs/bee_strong_idle", -4},
    {"Bugs/bee_queen", "Bugs/bee_queen_idle", -4},
    {"Bugs/bumblebee", "Bugs/bumblebee_idle", -4},
    {"Bugs/runner", "Bugs/runner_idle", -20},
    {"Bugs/caterpillar", "Bugs/caterpillar_idle", -20},
};

const float kDepth = 100;
const float kModelScale = 2.5f;
const uint32_t kTint = 0xFFCFCFCF;
const float kPlaybackSpeed = 1.5f;
const uint32_t kWhite = 0xFFFFFFFF;
const uint32_t kBlurTint = 0xCFFFFFFF;
const int kBlurWidthLimit = 960; // narrower configured screens get no blur
const float kGuiHeight = 1200;
} // namespace

cLoadScreen::cLoadScreen() : random(GetTickCount()), layer(nullptr), bug(nullptr), bugIndex(0)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    layer = NEW cLayer();
    layer->SetKey(kPriority);
    layer->SetVisible(false);
    layer->SetClearColour(kWhite);
    layer->SetLinearFog(85, 140, kWhite);
    layer->Enable(); // the insect animates while the screen is shown
    if (renderer) renderer->AddLayer(layer);

    cOstra* application = GetApplication();
    int width = application ? application->GetScreenWidth() : 0;
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    // A width of 0, meaning no application or no width set, counts as wide enough. At exactly 960
    // there is no blur.
    if ((width == 0 || width > kBlurWidthLimit) && resources)
    {
        cmatBlur* blur = NEW cmatBlur();
        resources->AddMaterial(blur, "GAME/Blur");
        blur->Setup();
        // With the texture found, the layer draws into it, and the cover rectangle below shows it
        // through the blur material.
        if (cTexture* target = blur->FindLocalTexture("rt"))
        {
            layer->SetTarget(target);
            layer->copyBack = true;
        }
        if (cInterface* gui = cInterface::Get())
        {
            cRectangle* cover = NEW cRectangle();
            cover->SetColors(kBlurTint, kBlurTint, kBlurTint, kBlurTint);
            cover->SetSize(float(renderer->GetVirtualWidth()), kGuiHeight);
            cover->Build();
            cover->SetMaterial("GAME/Blur");
            gui->AddModel(cover); // the GUI's from now on, drawn in every state
        }
    }

    // The object must exist before SetBug, which fills it without a null check.
    bug = NEW cAnimatedObject();
    SetBug(0);
    layer->AddBody(bug);
}

cLoadScreen::~cLoadScreen()
{
    // The insect is taken out of the layer before it is deleted, so the layer is not left with a
    // pointer to a dead body.
    if (layer) layer->ClearBodies();
    delete bug;
    bug = nullptr;
    delete layer;
    layer = nullptr;
}

void cLoadScreen::PickLoadingBug()
{
    // One step of a linear congruential generator. Its lowest bit merely alternates, so it is
    // shifted out. The rest gives 0 to 6: a state of 87 becomes 43, and 43 / 10 selects row 4, the
    // bumblebee.
    uint32_t state = random.seed = random.seed * 69069u + 1u;
    SetBug(int((state >> 1) % 70 / 10));
}

void cLoadScreen::SetBug(int index)
{
    // An index outside the table keeps the present insect.
    if (index < 0 || index >= kBugCount) return;
    bugIndex = index;
    const cLoadingBug& row = kBugs[index];
    bug->DisableSave();
    // The object is used again for each insect, so the parts of the last model have to go before
    // the next one is loaded.
    bug->DeleteChildren();
    bug->LoadModel(kModelScale, kTint, row.model);
    bug->LoadAnimation(0, true, 1.0f, row.animation);
    bug->SetAnimationSpeed(0, kPlaybackSpeed);
    bug->PlayAnimation(0);
    bug->SetMaterialByName("SYSTEM/yblended");
    cMatrix4 local = bug->GetLocalMatrix();
    // Half a turn about the y axis.
    cMatrix4::SetRotationXYZ(local, 0, float(M_PI), 0);
    bug->SetLocalMatrix(local);
    bug->SetPosition(cVector3(0, row.height, kDepth));
}

void cLoadScreen::Show(bool on)
{
    layer->SetVisible(on);
}
