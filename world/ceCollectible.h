// A thing that lies or flies in the garden and is picked up with the mouse: seeds, nectar and power-up
// pieces. As the world sees it: its class and sub-index, whether it lies ready, and the hovered and clicked
// flags the world raises and the collectible consumes. Its flight and pick-up are its own class's work.
#pragma once

#include "scene/cpSphere.h"

class ceCollectible : public cpSphere
{
public:
    static constexpr int kFirstProperty = 26;
    static constexpr int kClickable = kFirstProperty + 2;

    ceCollectible();

    cBody* Spawn(const cString& newName) override;
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    void Init() override; // joins "Collectibles", then the rigid body's groups

    void SetClassID(int id);     // 0 a seed
    void SetSubIndex(int index); // a seed's flower type
    void SetClickable(bool on);  // lying ready to be picked up; only then it meets the mouse ray
    int GetClassID() { return int(GetProperty("Save_ClassID")); }
    int GetSubIndex() { return int(GetProperty("Save_SubIndex")); }
    bool IsClickable() { return GetProperty("Save_Clickable") != 0; }

    bool hovered; // the pick ray touches it; the collectible clears it
    bool clicked; // a left click reached it; the collectible clears it
};
