/*
 * Keeps a world's edit-mode flag raised while editing is on, and clears the world of its helper
 * bodies, which Rebuild does only when editing is off.
 */
#include "editor/cEditor.h"

#include "base/cArray.h"
#include "world/cGameWorld.h"

cEditor::cEditor() : world(nullptr), editing(false)
{
    type = "EDITOR";
    cSearchable::SetName("Editor");
}

void cEditor::Rebuild()
{
    if (!editing) RemoveHelpers();
}

void cEditor::RemoveHelpers()
{
    if (!world) return;
    // collected first: despawning changes the child list under the walk
    cArray<cBody*> helpers;
    for (int i = 0; i < world->GetChildCount(); i++)
    {
        cModule* child = world->GetChild(i);
        if (cBody* helper = cBody::Of(child); helper && child->IsInGroup("Helpers")) helpers.Add(helper);
    }
    for (int i = 0; i < helpers.GetCount(); i++)
        world->DespawnBody(helpers[i]);
    helpers.Clear();
}

void cEditor::Update(float dt)
{
    (void)dt;
    // Only raises the flag; turning editing off leaves it as it is.
    if (editing && world) world->editMode = true;
}
