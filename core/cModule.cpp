/*
 * Keeps a tree of named objects in order and writes it out as a command script. Children,
 * properties and groups sit in lists searched by name, so the name of a listed module changes only
 * while it is out of those lists; SetName, Attach and JoinGroup use Rename for that. A property
 * whose id is 0 or more is refreshed by UpdateProperty before a read and passed to CommitProperty
 * after a write, which ties the stored value to the live object. SaveScript refreshes values the
 * same way, then descends into the children, each in a block that enters and leaves the child.
 */
#include "core/cModule.h"

#include "base/cMemoryPool.h"

#include "core/cConsole.h"
#include "core/cGroup.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{

// Removes this very object. The list finds it by its name; should the name have changed behind the
// list's back, the object is found by identity and the list is rebuilt without it.
void RemoveByIdentity(cNamedList& list, cSearchable* object)
{
    list.Remove(object);
    // Normally the removal by name has worked, the scan finds nothing and the function ends here.
    // Otherwise the other entries are set aside and added again, so that each is placed by the
    // name it has now.
    int index = -1;
    for (int i = 0; i < list.GetCount(); i++)
        if (list[i] == object) index = i;
    if (index < 0) return;
    cArray<cSearchable*> rest;
    for (int i = 0; i < list.GetCount(); i++)
        if (list[i] != object) rest.Add(list[i]);
    list.RemoveAll();
    for (int i = 0; i < rest.GetCount(); i++)
        list.AddUnique(rest[i]);
    rest.Clear();
}

const char* const lineEnd = "\r\n";

} // namespace

cModule::cModule() : childListChanges(0), parent(nullptr), childCursor(0), save(true)
{
    cSearchable::SetName("Unnamed");
    type = "UNKNOWN";
    // Id 0 binds "Name" to UpdateProperty and CommitProperty below: reading it gives the current
    // name, setting it renames the module. An override of those two has to pass id 0 on to this
    // class, or the link is lost.
    RegisterStringProperty("Name", 0, "", 0);
}

cModule::~cModule()
{
    // the interpreter must not run a later line in a module that is gone
    if (cInterpreter* interpreter = cInterpreter::Get()) interpreter->ForgetModule(this);
    // Properties are owned and deleted here; children are merely let go, so their owner still has
    // to delete them.
    properties.DeleteAll();
    children.RemoveAll();
    // Each pass must shorten the list or the loop would not end, which is why the group is taken
    // out by identity even if its name no longer finds it.
    while (groups.GetCount() > 0)
    {
        cGroup* group = static_cast<cGroup*>(groups[groups.GetCount() - 1]);
        RemoveByIdentity(group->GetMembers(), this);
        RemoveByIdentity(groups, group);
    }
}

// Takes the module out of its lists, looks for a name that is free in the parent and in each group
// at once, and puts it back. As the module is already out when names are tested, its own name
// counts as free: Rename(GetName()) keeps the name unless another object holds it. Attach and
// JoinGroup use this to insert the module.
void cModule::Rename(const cString& wanted)
{
    // out of every list that holds this module, under the name those lists know it by
    if (parent)
    {
        RemoveByIdentity(parent->children, this);
        parent->childListChanges++;
        parent->ChildListChanged(this);
    }
    for (int i = 0; i < groups.GetCount(); i++)
        RemoveByIdentity(static_cast<cGroup*>(groups[i])->GetMembers(), this);

    cString candidate = wanted;
    for (;;)
    {
        // Each new candidate is tested against all the lists again, since a name that is free
        // among the siblings may be in use in a group.
        bool taken = parent && parent->children.Find(candidate);
        for (int i = 0; i < groups.GetCount() && !taken; i++)
            taken = static_cast<cGroup*>(groups[i])->GetMembers().Find(candidate) != nullptr;
        if (!taken) break;
        cNamedList::RaiseTrailingNumber(candidate);
    }
    // This has to be the base setter: cModule::SetName would call Rename again without end.
    cSearchable::SetName(candidate);

    if (parent) parent->children.AddUnique(this);
    for (int i = 0; i < groups.GetCount(); i++)
        static_cast<cGroup*>(groups[i])->GetMembers().AddUnique(this);
}

void cModule::SetName(const cString& newName)
{
    // With no parent and no group, no such list depends on the name, so it is taken as given.
    // Duplicates are settled later, when Attach or JoinGroup puts the module into a list.
    if (!parent && groups.GetCount() == 0)
    {
        cSearchable::SetName(newName);
        return;
    }
    Rename(newName);
}

void cModule::OnCommand(cCommand*) {}

// Runs before a property with an id of 0 or more is read or saved. A subclass handles its own ids;
// one that ends up here is logged, and the reader gets the value stored last.
void cModule::UpdateProperty(cProperty* property)
{
    if (property->GetId() == 0)
        property->SetText(GetName());
    else
        Log(cString("Cannot update property '") + property->GetPropertyName() + "'. Update not implemented.",
            3);
}

// Runs after the new value has been stored. The resulting name can differ from the text given,
// because Rename avoids names in use; the next read fetches the real one through UpdateProperty.
void cModule::CommitProperty(cProperty* property)
{
    if (property->GetId() == 0)
        SetName(property->GetText());
    else
        Log(cString("Cannot commit property '") + property->GetPropertyName() + "'. Commit not implemented.",
            3);
}

void cModule::Attach(cModule* newParent)
{
    // The unchanged name goes through Rename because that inserts the module into the new parent's
    // list. The former parent's list is not touched, so a module that moves has to leave it
    // through RemoveChild first.
    parent = newParent;
    Rename(GetName());
}

void cModule::AttachTo(cModule* newParent, const cString& newName)
{
    SetName(newName);
    Attach(newParent);
}

void cModule::RemoveChild(cModule* child)
{
    RemoveByIdentity(children, child);
    childListChanges++;
    ChildListChanged(child);
}

cModule* cModule::FindChild(const cString& childName) const
{
    return static_cast<cModule*>(children.Find(childName));
}

// Searches depth first: this module, then each child's whole subtree in list order. With the same
// name in two branches the earlier branch wins, even if the match in the later one lies less deep.
cModule* cModule::FindInTree(const cString& wanted)
{
    if (GetName() == wanted) return this;
    for (int i = 0; i < children.GetCount(); i++)
        if (cModule* found = GetChild(i)->FindInTree(wanted)) return found;
    return nullptr;
}

cModule* cModule::FindInTreeByPrefix(const cString& prefix)
{
    int length = prefix.GetLength();
    // The comparison is case-sensitive. An empty prefix compares no characters and so matches this
    // module at once.
    if (GetName().GetLength() >= length && std::strncmp(GetName().CStr(), prefix.CStr(), length) == 0)
        return this;
    for (int i = 0; i < children.GetCount(); i++)
        if (cModule* found = GetChild(i)->FindInTreeByPrefix(prefix)) return found;
    return nullptr;
}

// Goes down the child lists instead of up the parent links, so a removed child whose parent link
// still stands is not counted. A module is not its own ancestor.
bool cModule::IsAncestorOf(const cModule* module) const
{
    for (int i = 0; i < children.GetCount(); i++)
    {
        const cModule* child = GetChild(i);
        if (child == module || child->IsAncestorOf(module)) return true;
    }
    return false;
}

// The root itself is left out. With A holding B and B holding C, C's path from A with "/" starts
// as "C", becomes "B/C", and ends there because B's parent is A. With a null root, or one that is
// not above this module, the walk runs to the top and gives "A/B/C".
cString cModule::GetPath(const cModule* root, const cString& separator) const
{
    cString result = GetName();
    const cModule* current = this;
    if (current->parent == root) return result;
    for (;;)
    {
        const cModule* p = current->parent;
        if (!p || current == root) return result;
        result = p->GetName() + separator + result;
        current = p;
        if (current->parent == root) return result;
    }
}

// There is one cursor per module, so two walks over the same children disturb each other. A walk
// has to start with restart set: a first call without it moves from 0 to 1 and skips a child.
// Removing the current child during a walk also skips the one that moves into its place.
cModule* cModule::NextChild(bool restart)
{
    if (restart)
        childCursor = 0;
    else
        childCursor++;
    if (childCursor < 0 || childCursor >= children.GetCount()) return nullptr;
    return GetChild(childCursor);
}

void cModule::SortByPriority()
{
    children.EnableKeyOrder();
    children.SortByKey();
    for (int i = 0; i < children.GetCount(); i++)
        GetChild(i)->SortByPriority();
}

// Joining a group twice returns the same group and leaves the stamp alone. Without an interpreter
// there is no group to give, and the result is null.
cGroup* cModule::JoinGroup(const cString& groupName)
{
    if (cGroup* group = static_cast<cGroup*>(groups.Find(groupName))) return group;
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter)
    {
        Log(cString("Cannot join group '") + groupName + "'. No interpreter.", 3);
        return nullptr;
    }
    cGroup* group = interpreter->GetGroup(groupName);
    groups.AddUnique(group);
    groupsStamp = NewGroupsStamp();
    cSearchable* namesake = group->GetMembers().Find(GetName());
    if (!namesake)
    {
        group->GetMembers().AddUnique(this);
        return group;
    }
    // a member of that name already in the group numbers this module; the rename goes through every
    // list that holds the module, the new group included, so that each of them stays sorted
    Rename(GetName());
    return group;
}

// A name changed on joining stays changed after leaving. For a group the module is not in, nothing
// happens and the stamp stands still.
void cModule::LeaveGroup(const cString& groupName)
{
    cGroup* group = static_cast<cGroup*>(groups.Find(groupName));
    if (!group) return;
    RemoveByIdentity(group->GetMembers(), this);
    RemoveByIdentity(groups, group);
    groupsStamp = NewGroupsStamp();
}

bool cModule::IsInGroup(const cString& groupName) const
{
    return groups.Find(groupName) != nullptr;
}

cProperty* cModule::FindProperty(const cString& propertyName) const
{
    return static_cast<cProperty*>(properties.Find(propertyName));
}

cProperty* cModule::FindProperty(const char* propertyName) const
{
    return static_cast<cProperty*>(properties.Find(propertyName));
}

// The first registration of a name stands; a second is logged and dropped. An id of 0 or more
// sends reads and writes through UpdateProperty and CommitProperty, while a negative id makes the
// property a plain store.
void cModule::RegisterProperty(const cString& propertyName, int id, float defaultValue, int savePriority)
{
    if (FindProperty(propertyName))
    {
        Log(cString("Cannot register property '") + propertyName + "'. Name already exists.", 3);
        return;
    }
    cProperty* property = NEW cProperty(false);
    property->SetNameAndId(propertyName, id);
    property->SetValue(defaultValue, 0);
    // The key decides the place in the saved text, which is written in key order.
    property->SetKey(savePriority);
    // The list finds the property by this name, so it has to be set before the property is added.
    property->cSearchable::SetName(propertyName);
    properties.AddUnique(property);
}

void cModule::RegisterStringProperty(const cString& propertyName, int id, const cString& defaultText,
                                     int savePriority)
{
    if (FindProperty(propertyName))
    {
        Log(cString("Cannot register property '") + propertyName + "'. Name already exists.", 3);
        return;
    }
    cProperty* property = NEW cProperty(true);
    property->SetNameAndId(propertyName, id);
    property->SetText(defaultText);
    property->SetKey(savePriority);
    property->cSearchable::SetName(propertyName);
    properties.AddUnique(property);
}

bool cModule::HasProperty(const cString& propertyName) const
{
    return FindProperty(propertyName) != nullptr;
}

bool cModule::IsStringProperty(const cString& propertyName) const
{
    cProperty* property = FindProperty(propertyName);
    return property && property->IsString();
}

float cModule::GetProperty(const char* propertyName, int index)
{
    cProperty* property = FindProperty(propertyName);
    if (!property)
    {
        Log(cString("Cannot get property '") + cString(propertyName) + "'. Property not found.", 2);
        return 0.0f;
    }
    // A read can run subclass code here, so it is more than a lookup. With a negative id the
    // stored value is returned as it is.
    if (property->GetId() >= 0) UpdateProperty(property);
    return property->GetValue(index);
}

float cModule::GetProperty(const cString& propertyName, int index)
{
    return GetProperty(propertyName.CStr(), index);
}

void cModule::SetProperty(const cString& propertyName, float value, int index)
{
    cProperty* property = FindProperty(propertyName);
    if (!property)
    {
        Log(cString("Cannot set property '") + propertyName + "'. Property not found.", 2);
        return;
    }
    // The value is stored even when the property is locked; the lock only holds back the commit.
    // Setting components 0, 1 and 2 one after another commits three times, the first time with the
    // old values of the other two.
    property->SetValue(value, index);
    if (property->GetId() >= 0 && !property->IsLocked()) CommitProperty(property);
}

cString cModule::GetStringProperty(const char* propertyName)
{
    cProperty* property = FindProperty(propertyName);
    // A number property asked for text counts as not found.
    if (!property || !property->IsString())
    {
        Log(cString("Cannot get string property '") + cString(propertyName) + "'. Property not found.", 2);
        return cString();
    }
    if (property->GetId() >= 0) UpdateProperty(property);
    return property->GetText();
}

bool cModule::StringPropertyIs(const char* propertyName, const char* text)
{
    cProperty* property = FindProperty(propertyName);
    if (!property || !property->IsString()) return GetStringProperty(propertyName) == text; // its log
    if (property->GetId() >= 0) UpdateProperty(property);
    return property->GetText() == text;
}

cString cModule::GetStringProperty(const cString& propertyName)
{
    return GetStringProperty(propertyName.CStr());
}

void cModule::SetStringProperty(const cString& propertyName, const cString& text)
{
    cProperty* property = FindProperty(propertyName);
    if (!property || !property->IsString())
    {
        Log(cString("Cannot set string property '") + propertyName + "'. Property not found.", 2);
        return;
    }
    property->SetText(text);
    if (property->GetId() >= 0 && !property->IsLocked()) CommitProperty(property);
}

// From here on new values are stored but no longer committed, and both save methods leave the
// property out.
void cModule::LockProperty(const cString& propertyName)
{
    cProperty* property = FindProperty(propertyName);
    if (!property)
    {
        Log(cString("Cannot lock property '") + propertyName + "'. Property not found.", 2);
        return;
    }
    property->Lock();
}

void cModule::Log(const cString& message, int level) const
{
    ::Log(message, level, GetName(), type);
}

bool cModule::Execute(const cString& line)
{
    cInterpreter* interpreter = cInterpreter::Get();
    return interpreter ? interpreter->Execute(this, line) : false;
}

void cModule::RunFile(const cString& fileName)
{
    if (cInterpreter* interpreter = cInterpreter::Get()) interpreter->RunFile(fileName, this);
}

cString cModule::QuoteForSave(const cString& text, const cModule* logger)
{
    // no quoted word can hold a quote of either kind (either kind closes a quotation), and a line feed
    // inside would end the saved line early and run the rest as a line of its own
    const char* p = text.CStr();
    // The first pass only looks, so clean text is returned without being rebuilt or logged.
    // Otherwise characters are dropped and never replaced: Bob's "big" box becomes Bobs big box.
    // SaveScript relies on this when it compares lengths.
    bool clean = true;
    for (int i = 0; p[i]; i++)
        if (p[i] == '"' || p[i] == '\'' || p[i] == '\n') clean = false;
    if (clean) return text;
    cString kept;
    for (int i = 0; p[i]; i++)
    {
        if (p[i] == '"' || p[i] == '\'' || p[i] == '\n') continue;
        kept += p[i]; // a carriage return alone never ends a line
    }
    if (logger)
        logger->Log(cString("Cannot save the quotes or line ends of '") + text + "'. They are left out.", 2);
    return kept;
}

cString cModule::PropertyLine(cProperty* property, const cString& indent) const
{
    cString line;
    if (property->IsString())
    {
        line = indent + "sp \"" + QuoteForSave(property->GetPropertyName(), this) + "\" \"" +
               QuoteForSave(property->GetText(), this) + "\"" + lineEnd;
        return line;
    }
    // A property without values gives an empty string, so no "sp" line without numbers is written.
    if (property->GetCount() == 0) return line;
    line = indent + "sp \"" + QuoteForSave(property->GetPropertyName(), this) + "\"";
    for (int i = 0; i < property->GetCount(); i++)
    {
        // "inf" and "nan" read back as 0: an infinity saves as the largest float of its sign instead
        float value = property->GetValue(i);
        if (std::isnan(value))
            value = 0.0f;
        else if (std::isinf(value))
            value = value > 0.0f ? FLT_MAX : -FLT_MAX;
        line += " ";
        line += cString::FromFloat(value, 0, 10).CStr();
    }
    line += lineEnd;
    return line;
}

// Unlike SaveScript, this writes "Name" too, uses no indent, ignores the save flag and stays out
// of the children.
cString cModule::SaveProperties()
{
    cString text;
    for (int i = 0; i < properties.GetCount(); i++)
    {
        cProperty* property = static_cast<cProperty*>(properties.GetByKeyOrder(i));
        if (property->GetId() >= 0) UpdateProperty(property);
        if (property->IsLocked()) continue;
        text += PropertyLine(property, cString()).CStr();
    }
    return text;
}

bool cModule::IsSavedChild(cModule* child) const
{
    // SaveScript tests the save flag itself, but by then the child's opening line would already be
    // written; testing it here keeps empty blocks out of the script.
    return child->type != "PARTICLEHOLDER" && child->type != "CAMERA" && !child->IsInGroup("Helpers") &&
           child->save;
}

cString cModule::SaveScript(cString indent, bool withChildren)
{
    cString text;
    if (!save) return text;
    for (int i = 0; i < properties.GetCount(); i++)
    {
        cProperty* property = static_cast<cProperty*>(properties.GetByKeyOrder(i));
        if (property->GetId() >= 0) UpdateProperty(property);
        // The name is left out because the parent's "> " line already carries it; for the module
        // the save starts from, it is not written at all.
        if (property->GetPropertyName() == "Name" || property->IsLocked()) continue;
        text += PropertyLine(property, indent).CStr();
    }
    if (!withChildren) return text;
    for (int i = 0; i < children.GetCount(); i++)
    {
        cModule* child = GetChild(i);
        if (!IsSavedChild(child)) continue;
        // No logger is passed because a name that loses characters gets its own warning below.
        cString childName = QuoteForSave(child->GetName(), nullptr);
        if (child->GetName().GetLength() == 0)
        {
            // an empty quotation reads back as "> null" and would run the child's lines in this module
            Log("Cannot save a child without a name.", 2);
            continue;
        }
        if (childName.GetLength() != child->GetName().GetLength())
        {
            // entering a child under another name would run its lines in this module
            Log(cString("Cannot save child '") + child->GetName() + "'. Its name holds quotes or line ends.",
                2);
            continue;
        }
        text += lineEnd;
        text += (indent + "> \"" + childName + "\"" + lineEnd).CStr();
        // The child's lines stand one tab deeper than its "> " line, and the "<" that leaves the
        // child again stands at that same depth. Without it the lines of the next sibling would
        // run inside this child.
        text += child->SaveScript(indent + "\t", true).CStr();
        text += (indent + "\t<" + lineEnd + lineEnd).CStr();
    }
    return text;
}
