// A pick ray: a line body re-aimed in every fixed step from the camera of its layer through the mouse, whose
// contacts the physics world fills; it picks the touched body nearest to the camera, optionally only among
// the members of its pick groups. It pushes nothing: its contacts stay in its own list.
#pragma once

#include "base/cMatrix4.h"
#include "scene/cpLine.h"
#include "world/cBodyWatcher.h"

class cLayer;

class ceMouseRayCast : public cpLine, public cBodyWatcher
{
public:
    ceMouseRayCast();
    ~ceMouseRayCast() override;

    cBody* Spawn(const cString& newName) override;
    void Init() override; // joins "Helpers" (never saved), then the rigid body's groups
    void Update(float step, float dt) override;

    void SetLayer(cLayer* newLayer) { layer = newLayer; }
    cLayer* GetLayer() const { return layer; }
    void SetMousePosition(const cVector3& position) { mousePosition = position; }
    const cVector3& GetMousePosition() const { return mousePosition; }
    cPhysicsEntity* GetHitEntity() const { return hitEntity; }
    void ForgetBody(cBody* body) override;
    void AddGroup(const cString& groupName);
    const cNamedList& GetGroups() const { return pickGroups; }
    cContact* FindContact(cBody* body); // the first own contact with that body, or null

private:
    bool Aim();  // false without a layer or a screen to aim through
    void Pick(); // the nearest counting contact

    cLayer* layer; // not owned
    // the camera of the view it was last aimed through: the view moves once a frame, the aim every step
    cMatrix4 aimedView;
    cMatrix4 aimedCamera;
    bool aimed;
    cVector3 mousePosition;
    cPhysicsEntity* hitEntity; // not owned
    cNamedList pickGroups;     // the interpreter's groups, not owned
};
