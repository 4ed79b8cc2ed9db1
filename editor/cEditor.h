// The in-game editor module "Editor": it exists whether or not the outside editor runs, knows the world it
// edits, and keeps the world's edit-mode flag while editing. Placing, picking and moving entities, the
// gizmos and the editor's own commands are the editor's work and not here yet.
#pragma once

#include "core/cModule.h"

class cGameWorld;

class cEditor : public cModule
{
public:
    cEditor();

    void Rebuild();        // the edit-mode helpers for the current world: none outside edit mode
    void RemoveHelpers();  // every editor helper of the world despawned; before every world load
    void Update(float dt); // every playing frame; in edit mode the world is told so

    void SetWorld(cGameWorld* newWorld) { world = newWorld; }
    cGameWorld* GetWorld() const { return world; }
    void SetEditing(bool on) { editing = on; }
    bool IsEditing() const { return editing; }

private:
    cGameWorld* world; // not owned
    bool editing;
};
