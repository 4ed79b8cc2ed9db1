// Objects kept sorted by name (byte-wise, strcmp order) with unique names, found by binary search,
// and on request also kept in key order, largest key first. It never owns its elements: only
// DeleteAll destroys them; destroying the list releases only its own storage.
#pragma once

#include "base/cArray.h"
#include "base/cSearchable.h"

#include <cstring>
#include <string>
#include <cstdint>
#include <unordered_map>

class cNamedList
{
public:
    cNamedList() {}
    ~cNamedList();
    cNamedList(const cNamedList&) = delete;
    cNamedList& operator=(const cNamedList&) = delete;

    int Search(const cString& name) const; // -1 when empty; else the equal element or the insertion index
    cSearchable* Find(const cString& name) const; // exactly this name, or null
    cSearchable* Find(const char* name) const;    // the same for a text, with no string made of it
    void AddUnique(cSearchable* object); // renames a clashing object: Bee07 becomes Bee08, Bee becomes Bee1
    void Remove(cSearchable* object);    // this very object
    void RemoveByName(const cString& name);

    // membership by identity for lists whose elements must keep their names: equal names stand side by
    // side in insertion order; lookups search by the element's current name
    int IndexOf(const cSearchable* object) const; // -1 when absent
    bool Contains(const cSearchable* object) const { return IndexOf(object) >= 0; }
    int InsertByName(cSearchable* object); // after the equal names already there; never renames; its index
    // also finds an element renamed behind the list's back; at, when given, receives the index it had
    bool RemoveIdentical(const cSearchable* object, int* at = nullptr);
    void Append(cSearchable* object); // at the end, out of order until SortByName
    void SortByName();                // stable: equal names keep their order
    void RemoveAll();                 // counts to 0; storage and key-order flags stay
    void DeleteAll();                 // destroys every element in name order, then RemoveAll

    void EnableKeyOrder();
    void SortByKey(); // after keys changed
    cSearchable* GetByKeyOrder(int i);

    // moves with every change of the elements or of their order: with cSearchable::GetNameChanges() it
    // tells that a lookup would give the same answer as before
    uint32_t GetChanges() const { return changes; }
    int GetCount() const { return primary.GetCount(); }
    cSearchable* operator[](int i) const { return primary[i]; }
    cSearchable* Get(int i) const { return primary[i]; }
    bool IsKeyOrderOn() const { return keyOrderOn; }
    int GetKeyOrderCount() const { return keyOrder.GetCount(); }

    static int Compare(const cString& a, const cString& b) // strcmp order, no data as ""
    {
        return CompareTexts(a.CStr(), b.CStr());
    }
    static void RaiseTrailingNumber(cString& name); // the next name by the unique-name rule

private:
    static int CompareTexts(const char* a, const char* b)
    {
        // most names part at their first byte; bytes compare unsigned, as in strcmp
        if (*a != *b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        return std::strcmp(a, b);
    }
    static bool SameName(const cString& a, const cString& b) { return a == b; }
    int Locate(const char* text, bool& found) const; // the equal element or the insertion index
    void InsertAt(int i, cSearchable* object); // at a name's place, and into the key order when it is on
    void ForgetRenameHints();                  // a name left the list: a chain may have a gap again

    cArray<cSearchable*> primary;
    cArray<cSearchable*> keyOrder;
    uint32_t changes = 0;
    bool keyOrderOn = false;
    bool keyOrderSorted = false;
    // the name last given to each clashing name (owned; made at the first clash): where its chain of
    // raised names goes on
    std::unordered_map<std::string, std::string>* renameHints = nullptr;
};
