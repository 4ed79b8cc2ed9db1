/*
 * Turns writes to the model and animation properties into a loaded, playing prop. The two may come
 * in either order: an animation named before there is a model only stays in its property, and the
 * model's commit then reads it from there and starts it.
 */
#include "world/ceAnimated.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "scene/cAnimatedObject.h"

namespace
{
// A text of "0" counts as no name, just like an empty one.
bool NamesSomething(const cString& text)
{
    return text.GetLength() > 0 && !(text == "0");
}
} // namespace

ceAnimated::ceAnimated()
{
    type = "ANIMATED";
    RegisterCommands(); // the link commands under this type word
    RegisterStringProperty("Animation", kAnimationProperty, "", 0);
    RegisterProperty("MinPlaySpeed", kMinPlaySpeedProperty, 1, 0);
    RegisterProperty("MaxPlaySpeed", kMaxPlaySpeedProperty, 1, 0);
}

cBody* ceAnimated::Spawn(const cString& newName)
{
    // Only named here: the prop shows nothing until its model property is written.
    ceAnimated* prop = NEW ceAnimated();
    prop->SetName(newName);
    return prop;
}

void ceAnimated::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    if (id >= kModelProperty && id <= kMaxPlaySpeedProperty) return; // plain stored values
    ceStatic::UpdateProperty(property);
}

void ceAnimated::PlayNamedAnimation(const cString& name)
{
    modelObject->LoadAnimation(0, true, 1.0f, name);
    modelObject->PlayAnimation(0);
}

void ceAnimated::CommitProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case kModelProperty:
    {
        if (!modelObject) return;
        // Unloading comes first, so an empty name or "0" takes the present model away and a new
        // name never adds to the old one.
        modelObject->Unload();
        const cString& model = property->GetText();
        if (!NamesSomething(model)) return;
        modelObject->LoadModel(1.0f, 0xFFFFFFFFu, model);
        cString animation = GetStringProperty("Animation");
        if (animation.GetLength() > 0) PlayNamedAnimation(animation);
        return;
    }
    case kAnimationProperty:
        if (modelObject && NamesSomething(property->GetText()) && GetStringProperty("Model").GetLength() > 0)
            PlayNamedAnimation(property->GetText());
        return;
    case kMinPlaySpeedProperty:
    case kMaxPlaySpeedProperty:
        return;
    default:
        ceStatic::CommitProperty(property);
        return;
    }
}
