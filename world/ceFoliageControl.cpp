#include "world/ceFoliageControl.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

ceFoliageControl::ceFoliageControl()
{
    type = "FOLIAGECONTROL";
    RegisterCommands(); // the link commands under this type word
    int id = cBody::MATERIAL_PROPERTIES + 3;
    RegisterProperty("Shape", id++, 0.0f, 0);
    RegisterProperty("ShapeParam0", id++, 0.0f, 0);
    RegisterProperty("ShapeParam1", id++, 0.0f, 0);
    RegisterProperty("Function", id++, 0.0f, 0);
    RegisterStringProperty("Color", id++, "ffffffff", 0);
    RegisterProperty("MinSize", id++, 0.0f, 0);
    RegisterProperty("MaxSize", id++, 0.0f, 0);
    RegisterProperty("Slot", id++, 0.0f, 0);
    RegisterProperty("Count", id++, 0.0f, 0);
}

cBody* ceFoliageControl::Spawn(const cString& newName)
{
    ceFoliageControl* control = NEW ceFoliageControl();
    control->SetName(newName);
    return control;
}

void ceFoliageControl::Init()
{
    JoinGroup("FoliageControls");
}

void ceFoliageControl::UpdateProperty(cProperty* property)
{
    if (property->GetId() < cBody::MATERIAL_PROPERTIES + 3) cBody::UpdateProperty(property);
}

void ceFoliageControl::CommitProperty(cProperty* property)
{
    if (property->GetId() < cBody::MATERIAL_PROPERTIES + 3) cBody::CommitProperty(property);
}
