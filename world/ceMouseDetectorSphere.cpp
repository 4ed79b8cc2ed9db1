/*
 * Spawns and configures the sphere, registering commands only while the interpreter lacks the
 * type, and drops the owner link once ForgetBody names that body.
 */
#include "world/ceMouseDetectorSphere.h"

#include "base/cMemoryPool.h"
#include "core/cInterpreter.h"

ceMouseDetectorSphere::ceMouseDetectorSphere()
    : cBodyWatcher(this), hovered(false), clicked(false), owner(nullptr)
{
    type = "MOUSEDETECTORSPHERE";
    cInterpreter* interpreter = cInterpreter::Get();
    if (interpreter && !interpreter->IsTypeRegistered(type)) RegisterCommands();
}

cBody* ceMouseDetectorSphere::Spawn(const cString& newName)
{
    ceMouseDetectorSphere* sphere = NEW ceMouseDetectorSphere();
    sphere->SetName(newName);
    return sphere;
}

void ceMouseDetectorSphere::Init()
{
    JoinGroup("MouseDetectorSpheres");
    cpSphere::Init();
}

void ceMouseDetectorSphere::ForgetBody(cBody* body)
{
    // Hover and click flags survive this, so a pending click can still be consumed.
    if (owner == body) owner = nullptr;
}
