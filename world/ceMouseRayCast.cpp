/*
 * Turns the mouse position into a segment running from 10 to 1000 units in front of the layer's
 * camera, then chooses the nearest acceptable body among the contacts recorded on it. Update aims
 * before it picks and hands over to the line's own update last. Without a layer it does neither,
 * and the previous hit stays until ForgetBody clears it.
 */
#include "world/ceMouseRayCast.h"

#include "base/cMatrix4.h"
#include "base/cMemoryPool.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "render/cLayer.h"
#include "render/cRenderer.h"
#include "render/cScreen.h"

#include <cmath>

namespace
{
const float kNear = 10.0f;
const float kFar = 1000.0f;
const float kHalfFieldOfView = 0.5235988f; // half of the vertical 60 degrees

// The mouse is measured in virtual units, vw wide and 1200 high, while w / h supplies the screen's
// aspect. The centre (vw / 2, 600) gives (0, 0, z); my = 0 at z = 10 gives y = 10 * 0.577 = 5.77.
cVector3 CameraPoint(float mx, float my, float vw, float w, float h, float z, float t)
{
    return cVector3((mx / vw - 0.5f) * 2.0f * z * t * w / h, -(my / 1200.0f - 0.5f) * 2.0f * z * t, z);
}
} // namespace

ceMouseRayCast::ceMouseRayCast() : cBodyWatcher(this), layer(nullptr), aimed(false), hitEntity(nullptr)
{
    type = "MOUSERAYCAST";
    SetEnd(cVector3());
    SetMovable(false);
    SetRotation(false);
    SetCollides(true);
    SetKeepsOwnContacts(true); // the ray pushes nothing
    SetCanBeHit(false);
}

ceMouseRayCast::~ceMouseRayCast()
{
    // Membership comes from Init, so a ray destroyed before Init has no group to leave.
    if (IsInGroup("Helpers")) LeaveGroup("Helpers");
    pickGroups.RemoveAll();
}

cBody* ceMouseRayCast::Spawn(const cString& newName)
{
    ceMouseRayCast* ray = NEW ceMouseRayCast();
    ray->SetName(newName);
    return ray;
}

void ceMouseRayCast::Init()
{
    JoinGroup("Helpers");
    cpLine::Init();
}

void ceMouseRayCast::Update(float step, float dt)
{
    if (layer)
    {
        Aim();
        Pick();
    }
    cpLine::Update(step, dt);
}

bool ceMouseRayCast::Aim()
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cScreen* screen = renderer ? renderer->GetScreen() : nullptr;
    int vw = renderer ? renderer->GetVirtualWidth() : 0;
    // Height and virtual width are divisors below. Update ignores the result and still picks along
    // the old segment.
    if (!screen || screen->GetWidth() == 0 || screen->GetHeight() == 0 || vw == 0)
        return false; // nothing to aim through: the segment stays where it was
    const cMatrix4& view = layer->GetView();
    // The inverse is recomputed only when the view's bits change; the flag forces it on the first
    // aim, before aimedView holds a view.
    if (!aimed || !cMatrix4::SameBits(view, aimedView))
    {
        aimedView = view;
        aimedCamera = cMatrix4::Inverse(view);
        aimed = true;
    }
    const cMatrix4& camera = aimedCamera;
    float t = std::tan(kHalfFieldOfView);
    float w = float(screen->GetWidth());
    float h = float(screen->GetHeight());
    cVector3 nearPoint = CameraPoint(mousePosition.x, mousePosition.y, float(vw), w, h, kNear, t) * camera;
    cVector3 farPoint = CameraPoint(mousePosition.x, mousePosition.y, float(vw), w, h, kFar, t) * camera;
    SetPosition(nearPoint);
    SetEnd(farPoint);
    return true;
}

void ceMouseRayCast::Pick()
{
    hitEntity = nullptr;
    float best = 0;
    cVector3 start = GetPosition();
    for (int i = 0; i < contacts.GetCount(); i++)
    {
        const cContact& contact = contacts[i];
        cPhysicsEntity* other = contact.Other(this);
        if (!other) continue;
        // With no pick groups every body counts; otherwise membership in one of them is enough.
        if (pickGroups.GetCount() > 0)
        {
            bool member = false;
            for (int g = 0; g < pickGroups.GetCount() && !member; g++)
                member = other->IsInGroup(static_cast<const cGroup*>(pickGroups[g]));
            if (!member) continue;
        }
        float d = contact.point.DistanceSquared(start);
        // The first candidate is taken whatever best holds, and on equal distances the earlier
        // contact stays. Squares order like distances: 30 and 40 compare as 900 and 1600.
        if (!hitEntity || d < best)
        {
            hitEntity = other;
            best = d;
        }
    }
}

void ceMouseRayCast::ForgetBody(cBody* body)
{
    if (hitEntity == body) hitEntity = nullptr;
}

void ceMouseRayCast::AddGroup(const cString& groupName)
{
    if (pickGroups.Find(groupName)) return;
    pickGroups.AddUnique(cInterpreter::Get()->GetGroup(groupName));
}

cContact* ceMouseRayCast::FindContact(cBody* body)
{
    for (int i = 0; i < contacts.GetCount(); i++)
    {
        cContact& contact = contacts[i];
        cPhysicsEntity* other = contact.Other(this);
        // The result points into the contact list itself, so don't keep it once that list changes.
        if (other == body) return &contact;
    }
    return nullptr;
}
