// The flower's kind: its definition script and its six state models, loaded at once or on the job thread.
#include "world/ceFlower.h"

#include "base/WholeNumber.h"
#include "base/cMatrix4.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "core/cSoundManager.h"
#include "platform/time.h"
#include "scene/cAnimatedObject.h"

namespace
{
const float kPi = 3.14159265f;
}

// DoJob comes back here with async false, so the posted job loads the kind instead of posting
// itself again. Without an application or a job handler the load also happens at once.
void ceFlower::SetFlowerIndex(int kind, bool async)
{
    cOstra* application = GetApplication();
    cJobHandler* jobs = application ? application->GetJobHandler() : nullptr;
    if (async && jobs && !jobs->IsJobThread())
    {
        // frozen and not ready until the job has run: the main thread leaves the models alone meanwhile
        SetFrozen(true);
        // Must be cleared before the job is added: the job may finish at any moment after that,
        // and a later write here would wipe out its ready flag.
        ready = false;
        random = cRandom(GetTickCount());
        jobs->AddJob(this, kJobSetFlowerIndex, cString("SetFlowerIndex ") + cString::FromInt(kind, 1));
        if (kind == kWeed)
            if (cSoundManager* sounds = GetSoundManager())
                sounds->PlaySound("sfx/gui_plant", 1, 0, 1.5f, false);
        return;
    }
    LoadKind(kind);
}

void ceFlower::DoJob(cJob* job)
{
    if (job->GetId() == kJobSetFlowerIndex && job->GetArgumentCount() > 0)
        SetFlowerIndex(job->GetArgument(0)->GetWhole(), false);
}

// A kind outside 0 to 8 is logged and leaves the current kind and models as they are.
void ceFlower::LoadKind(int kind)
{
    if (kind < 0 || kind > kWeed)
    {
        Log(cString("Cannot load flower kind ") + cString::FromInt(kind, 1) + ".", 2);
        return;
    }
    ready = false;
    flowerIndex = kind;
    for (cAnimatedObject* model : models)
        if (model) model->Unload();
    // Scripts are numbered from 1, so kind 0 runs script 1 and the weed script 9. It has to run
    // before the properties below are read.
    RunFile(cString("Scripts/Flowers/flower_") + cString::FromInt(kind + 1, -2));

    cString modelName = GetStringProperty("Model");
    for (int n = 0; n < kModels; n++)
    {
        cAnimatedObject* model = models[n];
        if (!model) continue;
        if (n == 0)
        {
            cString postModel = GetStringProperty("PostModel");
            model->LoadModel(0.7f, 0xFFFFFFFFu, postModel);
            model->LoadAnimation(0, false, 2, postModel);
        }
        else
        {
            cString name = modelName + "_" + cString::FromInt(n, -2);
            model->LoadModel(GetProperty("ScaleFactor"), 0xFFFFFFFFu, name);
            model->LoadAnimation(0, false, 2, name);
            // Kinds 6, 7 and 8 get a second animation on the blooming model; the rose and the weed
            // play it as animation 1 when they shoot.
            if (n == Blooming - 1 && kind > 5) model->LoadAnimation(1, false, 2, name + "_shoot");
            cMatrix4 m;
            m.SetIdentity();
            cMatrix4::SetRotationXYZ(m, -kPi / 2, 0, 0);
            cMatrix4::RotateY(m, spinAngle);
            model->SetLocalMatrix(m);
        }
        model->SetMaterialByName("SYSTEM/blendedlightedbright");
        model->SetSlotMaterial("shadow", "SYSTEM/blended");
        model->PlayAnimation(0);
        model->SetColor(0x0E808080u);
        model->SetFrozen(true);
        model->DisableSave();
        // Set after the matrix, which would overwrite it. The weed's models sit one unit higher,
        // as up is negative z.
        model->SetPositionXYZ(0, 0, kind == kWeed ? -1.0f : 0.0f);
    }
    SetDirection(cVector3(1, 0, 0));
    // The weed is not planted by a bee: it skips Planned and compost and starts Growing with its
    // water timers already set.
    if (kind == kWeed)
    {
        state = Growing;
        if (models[Growing - 1]) models[Growing - 1]->PlayAnimation(0);
        wateringsLeft = ToWhole(GetProperty("WaterNeed"));
        compostLeft = 0;
        waterMidTimer = GetProperty("WaterMidTime");
        waterTimer = waterTimerMax = GetProperty("WaterTime");
        workerBee = nullptr;
        growTimer = GetProperty("GrowTime");
    }
    SetFrozen(false);
    // Comes last, so that whoever sees ready as true also sees the finished models and counters.
    ready = true;
}
