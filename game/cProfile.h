// The current player profile as the world, the shop and the level use it: the money and trophy values and
// the state of every shop item by name, written into the profile script as "SetItemState" lines. Options,
// level states and the profile list belong to the profile proper.
#pragma once

#include "base/cArray.h"
#include "core/cModule.h"

class cProfile : public cModule
{
public:
    enum ItemState
    {
        kLocked = 0,
        kSuperseded = 1, // an upgrade of it is owned
        kBuyable = 2,
        kOwned = 3,
    };

    cProfile();
    ~cProfile() override;

    void OnCommand(cCommand* command) override;        // "SetItemState item state"
    void UpdateProperty(cProperty* property) override; // its own values are plain stored properties
    void CommitProperty(cProperty* property) override;
    cString SaveScript(cString indent, bool withChildren) override;

    int GetItemState(const cString& itemName); // an unknown name is added as locked
    void SetItemState(const cString& itemName, int state);
    int GetItemCount() const { return items.GetCount(); }

private:
    struct cItemState
    {
        cString name;
        int state;
    };
    cItemState* Find(const cString& itemName) const;

    cArray<cItemState*> items; // owned, in the order they became known
};
