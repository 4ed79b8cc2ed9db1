/*
 * Shows a model through one animated child object, whose content is replaced whenever the "Model"
 * property is committed. Init must come before that commit, which loads nothing while the object
 * is missing.
 */
#include "world/ceStatic.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "scene/cAnimatedObject.h"

ceStatic::ceStatic() : modelObject(nullptr)
{
    type = "STATIC";
    RegisterStringProperty("Model", kModelProperty, "", 0);
}

ceStatic::~ceStatic()
{
    // deleted as a plain child, its nodes would go before the object that lists them
    if (modelObject)
    {
        // Unlinked first, so that the body's own clean-up does not meet a deleted child.
        RemoveChild(modelObject);
        delete modelObject;
        modelObject = nullptr;
    }
}

cBody* ceStatic::Spawn(const cString& newName)
{
    ceStatic* prop = NEW ceStatic();
    prop->SetName(newName);
    return prop;
}

void ceStatic::Init()
{
    modelObject = NEW cAnimatedObject();
    modelObject->DisableSave();
    // The qualified call bypasses any override of SetName in the object's class.
    modelObject->cSearchable::SetName(GetName());
    modelObject->Attach(this);
}

void ceStatic::UpdateProperty(cProperty* property)
{
    // the property keeps the text last written
    if (property->GetId() != kModelProperty) cBody::UpdateProperty(property);
}

void ceStatic::CommitProperty(cProperty* property)
{
    if (property->GetId() != kModelProperty)
    {
        cBody::CommitProperty(property);
        return;
    }
    if (!modelObject) return;
    // Unloading precedes the name test, so an empty name or "0" leaves the prop without a model.
    modelObject->Unload();
    const cString& name = property->GetText();
    if (name.GetLength() > 0 && !(name == "0")) modelObject->LoadModel(1.0f, 0xFFFFFFFFu, name);
}
