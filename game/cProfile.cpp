#include "game/cProfile.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"
#include "core/cCommand.h"
#include "core/cInterpreter.h"

namespace
{
const int kSetItemState = 0;
}

cProfile::cProfile()
{
    type = "PROFILE";
    cSearchable::SetName("Profile");
    int id = 1;
    RegisterProperty("TotalMoney", id++, 0.0f, 0);
    RegisterProperty("TrophyValue2", id++, 0.0f, 0);
    RegisterProperty("TrophyValue3", id++, 0.0f, 0);
    RegisterProperty("TrophyValue4", id++, 0.0f, 0);
    cInterpreter* interpreter = cInterpreter::Get();
    if (interpreter && !interpreter->IsTypeRegistered(type))
        interpreter->AddCommand(this, kSetItemState, "SetItemState item 0");
}

cProfile::~cProfile()
{
    for (int i = 0; i < items.GetCount(); i++)
        delete items[i];
    items.Clear();
}

void cProfile::OnCommand(cCommand* command)
{
    if (command->GetId() == kSetItemState)
        SetItemState(command->GetArgument(0)->GetText(), int(command->GetArgument(1)->GetFloat()));
    else
        cModule::OnCommand(command);
}

cString cProfile::SaveScript(cString indent, bool withChildren)
{
    cString text = cModule::SaveScript(indent, withChildren);
    for (int i = 0; i < items.GetCount(); i++)
    {
        cString itemName = QuoteForSave(items[i]->name, this);
        if (itemName.GetLength() != items[i]->name.GetLength()) continue;
        text +=
            (indent + "SetItemState \"" + itemName + "\" " + cString::FromInt(items[i]->state, 0) + "\r\n")
                .CStr();
    }
    return text;
}

cProfile::cItemState* cProfile::Find(const cString& itemName) const
{
    for (int i = 0; i < items.GetCount(); i++)
        if (items[i]->name == itemName) return items[i];
    return nullptr;
}

int cProfile::GetItemState(const cString& itemName)
{
    cItemState* item = Find(itemName);
    if (!item)
    {
        item = NEW cItemState{itemName, kLocked};
        items.Add(item);
    }
    return item->state;
}

void cProfile::SetItemState(const cString& itemName, int state)
{
    cItemState* item = Find(itemName);
    if (item)
        item->state = state;
    else
        items.Add(NEW cItemState{itemName, state});
}

void cProfile::UpdateProperty(cProperty* property)
{
    if (property->GetId() < 1) cModule::UpdateProperty(property);
}

void cProfile::CommitProperty(cProperty* property)
{
    if (property->GetId() < 1) cModule::CommitProperty(property);
}
