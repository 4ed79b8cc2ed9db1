#include "world/ceCollectible.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

ceCollectible::ceCollectible() : hovered(false), clicked(false)
{
    type = "COLLECTIBLE";
    SetMovable(false);
    SetKeepsOwnContacts(true);
    SetCollides(false); // only a collectible lying ready meets the mouse ray
    RegisterCommands(); // the link commands under this type word
    int id = kFirstProperty;
    RegisterProperty("Save_ClassID", id++, 0.0f, 0);
    RegisterProperty("Save_SubIndex", id++, 0.0f, 0);
    RegisterProperty("Save_Clickable", id++, 0.0f, 0);
    RegisterProperty("Save_ReferenceObjectID", id++, 0.0f, 0);
}

cBody* ceCollectible::Spawn(const cString& newName)
{
    ceCollectible* collectible = NEW ceCollectible();
    collectible->SetName(newName);
    return collectible;
}

void ceCollectible::Init()
{
    JoinGroup("Collectibles");
    cpSphere::Init();
    SetRadius(2.5f);
}

void ceCollectible::SetClassID(int id)
{
    SetProperty("Save_ClassID", float(id));
}

void ceCollectible::SetSubIndex(int index)
{
    SetProperty("Save_SubIndex", float(index));
}

void ceCollectible::UpdateProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) cpSphere::UpdateProperty(property);
}

void ceCollectible::CommitProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty)
        cpSphere::CommitProperty(property);
    else if (property->GetId() == kClickable)
        SetCollides(property->GetValue(0) != 0);
}

void ceCollectible::SetClickable(bool on)
{
    SetProperty("Save_Clickable", on ? 1.0f : 0.0f);
}
