// The node of the engine's object tree: a name unique among its siblings, an upper-case type keyword
// under which its commands are registered, children sorted by name (not owned), owned properties,
// group memberships and a save flag. It writes itself as a command script; it does not parse or run lines.
#pragma once

#include "base/cNamedList.h"
#include "base/cSearchable.h"
#include "base/cString.h"
#include "core/cGroup.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>

class cBody;
class cBodyWatcher;
class cCommand;
class cProperty;

class cModule : public cSearchable
{
public:
    cModule();
    ~cModule() override;

    void SetName(const cString& name) override; // renames with unique naming among the siblings
    virtual void OnCommand(cCommand* command);
    virtual void UpdateProperty(cProperty* property);
    virtual void CommitProperty(cProperty* property);
    virtual cString SaveProperties();
    virtual cString SaveScript(cString indent, bool withChildren);
    // the module as a scene node, or null: what a cast to cBody gives, without the run-time type search
    virtual cBody* AsBody() { return nullptr; }
    // the module's body-watcher side, or null: what a cast to cBodyWatcher gives; the watcher sets it
    cBodyWatcher* GetBodyWatcher() const { return bodyWatcher; }
    void SetBodyWatcher(cBodyWatcher* watcher) { bodyWatcher = watcher; }

    // tree
    void Attach(cModule* newParent);
    void AttachTo(cModule* newParent, const cString& name);
    void RemoveChild(cModule* child); // the child's parent link is left as it is
    cModule* GetParent() const { return parent; }
    void SetParent(cModule* newParent) { parent = newParent; }
    const cString& GetType() const { return type; }
    cModule* FindChild(const cString& name) const;
    cModule* FindSubmodule(const cString& name) const { return FindChild(name); }
    cModule* FindInTree(const cString& name);
    cModule* FindInTreeByPrefix(const cString& prefix);
    bool IsAncestorOf(const cModule* module) const;
    cString GetPath(const cModule* root, const cString& separator) const;
    cModule* NextChild(bool restart);
    int GetChildCount() const { return children.GetCount(); }
    cModule* GetChild(int i) const { return static_cast<cModule*>(children[i]); } // in name order
    // moves with every change to the child list (a child added, removed or renamed): while it stands
    // still, the children and their order are those last seen
    uint32_t GetChildListChanges() const { return childListChanges; }
    void SortByPriority();
    void DisableSave() { save = false; }
    void EnableSave() { save = true; }
    bool IsSaveEnabled() const { return save; }

    // groups; the groups themselves belong to the interpreter
    cGroup* JoinGroup(const cString& name);
    void LeaveGroup(const cString& name);
    bool IsInGroup(const cString& name) const;
    // the same for one of the interpreter's groups (unique by name, never renamed): its own few groups
    // are compared by identity, with no name read
    bool IsInGroup(const cGroup* group) const
    {
        if (!group) return false;
        for (int i = 0, n = groups.GetCount(); i < n; i++)
            if (groups[i] == group) return true;
        return false;
    }
    // the stamp of the last change to this module's groups (0 for none yet): every change to a group list
    // takes a new stamp, above every earlier one, so while it stands still the groups are those last seen
    uint64_t GetGroupsStamp() const { return groupsStamp; }
    static uint64_t NewGroupsStamp() { return ++groupsStamps; }

    // properties
    void RegisterProperty(const cString& name, int id, float defaultValue, int savePriority);
    void RegisterStringProperty(const cString& name, int id, const cString& defaultText, int savePriority);
    bool HasProperty(const cString& name) const;
    bool IsStringProperty(const cString& name) const;
    float GetProperty(const cString& name, int index = 0);
    float GetProperty(const char* name, int index = 0); // the same; a property that exists costs no string
    void SetProperty(const cString& name, float value, int index = 0);
    cString GetStringProperty(const cString& name);
    cString GetStringProperty(const char* name); // the same; a property that exists costs no name string
    bool StringPropertyIs(const char* name, const char* text); // GetStringProperty(name) == text, no copy
    void SetStringProperty(const cString& name, const cString& text);
    void LockProperty(const cString& name);
    cProperty* FindProperty(const cString& name) const;
    cProperty* FindProperty(const char* name) const;
    const cNamedList& GetProperties() const { return properties; }

    // services
    void Log(const cString& message, int level) const;
    bool Execute(const cString& line);
    void RunFile(const cString& name);

    // a quoted word as a save line can hold it: no quote of either kind and no line end inside
    static cString QuoteForSave(const cString& text, const cModule* logger);

protected:
    // after every change of the child list: the child taken out, or put in (after a rename as well)
    virtual void ChildListChanged(cModule* /*child*/) {}
    cString type; // "UNKNOWN" until the subclass's constructor assigns its keyword

private:
    void Rename(const cString& wanted); // keeps the parent's and the groups' lists sorted
    cString PropertyLine(cProperty* property, const cString& indent) const;
    bool IsSavedChild(cModule* child) const;

    cNamedList children; // sorted by name; not owned
    uint32_t childListChanges;
    cNamedList properties; // owned
    cModule* parent;       // not owned
    int childCursor;
    cNamedList groups; // the interpreter's groups this module belongs to; not owned
    uint64_t groupsStamp = 0;
    static inline uint64_t groupsStamps = 0; // the last stamp given
    cBodyWatcher* bodyWatcher = nullptr;     // not owned: a base of this same object
    bool save;
};

// what dynamic_cast<T*> gives for a class nothing derives from: only its own exact type can match, so the
// class tree is not walked
template <typename T> T* ExactCast(cModule* module)
{
    static_assert(std::is_final_v<T>, "only a final class is matched by its exact type");
    return module && typeid(*module) == typeid(T) ? static_cast<T*>(module) : nullptr;
}
