#include "world/ceBug.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "core/cJob.h"
#include "core/cJobHandler.h"
#include "core/cOstra.h"
#include "world/ceFlower.h"

ceBug::ceBug()
    : isBee(false), state(kStateIdle), commandTarget(nullptr), health(1.0f), hits(0), acceleration(1.0f),
      directionFactor(1.0f), baseAcceleration(1.0f), baseDirectionFactor(1.0f), slowDownTimer(0)
{
    type = "BUG";
    RegisterCommands(); // the link commands under this type word
    int id = kFirstProperty;
    RegisterProperty("Save_PlayerID", id++, 0.0f, 0);
    RegisterProperty("Save_Returning", id++, 0.0f, 0);
    RegisterProperty("Save_SpeedUpTimer", id++, 0.0f, 0);
    RegisterProperty("Save_CompostAmount", id++, 0.0f, 0);
    RegisterProperty("Save_BasePosition", id++, 0.0f, 0);
}

cBody* ceBug::Spawn(const cString& newName)
{
    ceBug* bug = NEW ceBug();
    bug->SetName(newName);
    return bug;
}

void ceBug::Init()
{
    JoinGroup("Bugs");
    ceActive::Init();
}

void ceBug::ForgetBody(cBody* body)
{
    for (int i = jobs.GetCount() - 1; i >= 0; i--)
        if (jobs[i].target == body) jobs.RemoveAt(i);
    if (commandTarget == body)
    {
        commandTarget = nullptr;
        state = kStateIdle;
    }
}

void ceBug::Hit(float damage, bool byProjectile)
{
    (void)byProjectile;
    if (IsKilled() || health <= 0) return;
    hits++;
    health -= damage;
    if (health <= 0) Kill();
}

void ceBug::CancelJobsFor(cBody* target, bool reset)
{
    if (!target) return;
    for (int i = jobs.GetCount() - 1; i >= 0; i--)
        if (jobs[i].target == target) jobs.RemoveAt(i);
    if (commandTarget == target)
    {
        commandTarget = nullptr;
        state = kStateIdle;
        if (jobs.GetCount() > 0) PopJob();
    }
    if (reset)
    {
        ceFlower* flower = dynamic_cast<ceFlower*>(target);
        if (flower && flower->GetState() == ceFlower::kStatePlanned) flower->SetState(ceFlower::kStateEmpty);
    }
}

void ceBug::QueueJob(int job, cBody* target)
{
    jobs.Add(cQueuedJob{job, target});
}

void ceBug::PopJob()
{
    if (jobs.GetCount() == 0) return;
    state = jobs[0].job;
    commandTarget = jobs[0].target;
    jobs.RemoveAt(0);
}

int ceBug::RateJob(int job)
{
    (void)job;
    // only an idle bee takes work in this form; the bee's own rating weighs distance and strength
    return isBee && state == kStateIdle && jobs.GetCount() == 0 ? 1 : 0;
}

void ceBug::SpeedUp(float seconds)
{
    if (GetProperty("Save_SpeedUpTimer") < seconds) SetProperty("Save_SpeedUpTimer", seconds);
    slowDownTimer = 0;
    acceleration = baseAcceleration * 4.0f;
    directionFactor = baseDirectionFactor * 2.5f;
}

void ceBug::SetBugClass(const cString& className, bool inBackground)
{
    cOstra* application = GetApplication();
    if (inBackground && application && application->GetJobHandler())
    {
        application->GetJobHandler()->AddJob(this, kJobSetBugClass, cString("SetBugClass ") + className);
        return;
    }
    ApplyBugClass(className);
}

void ceBug::DoJob(cJob* job)
{
    if (job->GetId() == kJobSetBugClass && job->GetArgumentCount() > 0)
        ApplyBugClass(job->GetArgument(0)->GetText());
}

void ceBug::ApplyBugClass(const cString& className)
{
    bugClass = className;
    isBee = className == "bee" || className == "bee_strong" || className == "bee_smart";
    RunFile(cString("Scripts/Bugs/") + className);
    health = 1.0f;
}

void ceBug::UpdateProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) ceActive::UpdateProperty(property);
}

void ceBug::CommitProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) ceActive::CommitProperty(property);
}
