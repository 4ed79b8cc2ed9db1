// What pests and scripted actors do in the states the worker bees do not use, and where their Start, Idle,
// gather and way home differ from a bee's. Until their behaviour is built, these steps keep them in place.
#include "world/ceBug.h"

void ceBug::StepPestStart(int& next)
{
    (void)next;
}

void ceBug::StepPestIdle(float dt, int& next)
{
    (void)next;
    (void)dt;
    targetSpeed = 0;
}

void ceBug::StepRoam(float dt, int& next)
{
    (void)dt;
    (void)next;
}

void ceBug::StepFlyTo(float dt, int& next)
{
    (void)dt;
    (void)next;
}

void ceBug::StepEat(float dt, int& next)
{
    (void)dt;
    (void)next;
}

void ceBug::ArriveHome() {}

void ceBug::EndGather(int& next)
{
    NextJobOr(kIdle, next);
}
