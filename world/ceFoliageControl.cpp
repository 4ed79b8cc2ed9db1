/*
 * Registers the stored properties of a placed foliage area with their defaults, and keeps the area
 * in its group from Spawn to destruction. Property events for its own ids stop here, while ids
 * outside that range go on to cBody.
 */
#include "world/ceFoliageControl.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

namespace
{
enum PropertyId
{
    kShape = cBody::MATERIAL_PROPERTIES + 3,
    kCount,
    kShapeParam0,
    kShapeParam1,
    kSize, // "MinSize" and "MaxSize" share it; the values stay apart, as each property keeps its own
    // The step of two leaves the id after kSize unused, so no other property takes it.
    kColor = kSize + 2,
    kFunction,
    kFunctionParam0,
    kFunctionParam1,
    kFunctionParam2,
    kSlot,
};

const char* const kGroup = "FoliageControls";
} // namespace

ceFoliageControl::ceFoliageControl()
{
    type = "FOLIAGECONTROL";
    RegisterProperty("Shape", kShape, 0.0f, 0);
    RegisterProperty("ShapeParam0", kShapeParam0, 0.0f, 0);
    RegisterProperty("ShapeParam1", kShapeParam1, 0.0f, 0);
    RegisterProperty("Count", kCount, 100.0f, 0);
    RegisterProperty("Slot", kSlot, 0.0f, 0);
    RegisterProperty("MinSize", kSize, 5.0f, 0);
    RegisterProperty("MaxSize", kSize, 10.0f, 0);
    RegisterStringProperty("Color", kColor, "FFFFFFFF", 0);
    RegisterProperty("Function", kFunction, 0.0f, 0);
    RegisterProperty("FunctionParam0", kFunctionParam0, 0.0f, 0);
    RegisterProperty("FunctionParam1", kFunctionParam1, 0.0f, 0);
    RegisterProperty("FunctionParam2", kFunctionParam2, 0.0f, 0);
}

ceFoliageControl::~ceFoliageControl()
{
    // Spawn joins the group, the constructor does not: a control made directly may not be a
    // member, so membership is tested first.
    if (IsInGroup(kGroup)) LeaveGroup(kGroup);
}

cBody* ceFoliageControl::Spawn(const cString& newName)
{
    ceFoliageControl* control = NEW ceFoliageControl();
    control->SetName(newName);
    control->JoinGroup(kGroup);
    return control;
}

void ceFoliageControl::UpdateProperty(cProperty* property)
{
    // Ids from kShape to kSlot need no work: the stored value is their whole state.
    if (property->GetId() < kShape || property->GetId() > kSlot) cBody::UpdateProperty(property);
}

void ceFoliageControl::CommitProperty(cProperty* property)
{
    if (property->GetId() < kShape || property->GetId() > kSlot) cBody::CommitProperty(property);
}
