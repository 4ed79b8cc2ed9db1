#include "base/cNamedList.h"

#include <algorithm>
#include <cstring>

cNamedList::~cNamedList()
{
    primary.Clear();
    keyOrder.Clear();
    delete renameHints;
}

void cNamedList::ForgetRenameHints()
{
    if (renameHints) renameHints->clear();
}

int cNamedList::Locate(const char* text, bool& found) const
{
    found = false;
    int lo = 0;
    int hi = primary.GetCount() - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        int c = CompareTexts(text, primary[mid]->name.CStr());
        if (c > 0)
            lo = mid + 1;
        else if (c == 0)
        {
            found = true;
            return mid;
        }
        else
            hi = mid - 1;
    }
    return lo;
}

int cNamedList::Search(const cString& name) const
{
    if (primary.GetCount() == 0) return -1;
    bool found;
    return Locate(name.CStr(), found);
}

cSearchable* cNamedList::Find(const cString& name) const
{
    // an element the search did not land on differs from the name (it was compared on the way), so only
    // the one it landed on can be the same name; the same takes equal length fields as well
    bool found;
    int i = Locate(name.CStr(), found);
    if (!found) return nullptr;
    cSearchable* element = primary[i];
    return element->name.GetLengthField() == name.GetLengthField() ? element : nullptr;
}

cSearchable* cNamedList::Find(const char* name) const
{
    // what Find(cString(name)) gives: that string's length field would be the text's length
    if (!name) name = "";
    bool found;
    int i = Locate(name, found);
    if (!found) return nullptr;
    cSearchable* element = primary[i];
    return size_t(element->name.GetLengthField()) == std::strlen(name) ? element : nullptr;
}

// the trailing run of digits counts up by one at the same digit count or more: Bee07 → Bee08,
// Bee99 → Bee100, Bee → Bee1; done on the digits themselves, so no run is too long to count
void cNamedList::RaiseTrailingNumber(cString& name)
{
    const char* text = name.CStr();
    int length = static_cast<int>(std::strlen(text));
    int runStart = length;
    while (runStart > 0 && text[runStart - 1] >= '0' && text[runStart - 1] <= '9')
        runStart--;

    cString raised = name.Left(runStart);
    cString digits = name.MidToEnd(runStart);
    char* d = digits.GetData();
    int i = digits.GetLength() - 1;
    for (; i >= 0; i--)
    {
        if (d[i] != '9')
        {
            d[i]++;
            break;
        }
        d[i] = '0';
    }
    if (i < 0) raised += '1';
    raised += digits.CStr();
    name = raised;
}

void cNamedList::AddUnique(cSearchable* object)
{
    int i = Search(object->name);
    if (!(i >= 0 && i < primary.GetCount() && SameName(primary[i]->name, object->name)))
    {
        InsertAt(i, object);
        return;
    }
    // every name of the chain up to the one given last for this name is still taken while nothing has
    // left the list since, so the walk goes on from there: the ten-thousandth Bee costs what the second did
    std::string asked = object->name.CStr();
    if (renameHints)
    {
        auto hint = renameHints->find(asked);
        if (hint != renameHints->end()) object->name = hint->second.c_str();
    }
    do
    {
        RaiseTrailingNumber(object->name);
        i = Search(object->name);
    } while (i >= 0 && i < primary.GetCount() && SameName(primary[i]->name, object->name));
    if (!renameHints) renameHints = new std::unordered_map<std::string, std::string>;
    (*renameHints)[asked] = object->name.CStr();
    cSearchable::NoteNameChange();
    InsertAt(i, object);
}

void cNamedList::InsertAt(int i, cSearchable* object)
{
    primary.InsertAt(i, object);
    changes++;
    if (keyOrderOn)
    {
        keyOrder.Add(object);
        keyOrderSorted = false;
    }
}

void cNamedList::Remove(cSearchable* object)
{
    int i = Search(object->name);
    if (i >= 0 && i < primary.GetCount() && primary[i] == object)
    {
        primary.RemoveAt(i);
        changes++;
        ForgetRenameHints();
    }
    if (keyOrderOn) keyOrder.RemoveValue(object);
}

int cNamedList::IndexOf(const cSearchable* object) const
{
    int count = primary.GetCount();
    int i = Search(object->name);
    if (i >= 0 && i < count && SameName(primary[i]->name, object->name))
    {
        while (i > 0 && SameName(primary[i - 1]->name, object->name))
            i--;
        for (; i < count && SameName(primary[i]->name, object->name); i++)
            if (primary[i] == object) return i;
    }
    return -1;
}

int cNamedList::InsertByName(cSearchable* object)
{
    int count = primary.GetCount();
    int i = Search(object->name);
    if (i < 0) i = 0;
    while (i < count && SameName(primary[i]->name, object->name))
        i++;
    primary.InsertAt(i, object);
    changes++;
    if (keyOrderOn)
    {
        keyOrder.Add(object);
        keyOrderSorted = false;
    }
    return i;
}

bool cNamedList::RemoveIdentical(const cSearchable* object, int* at)
{
    int i = IndexOf(object);
    for (int j = 0; i < 0 && j < primary.GetCount(); j++)
        if (primary[j] == object) i = j; // renamed behind the list's back
    if (at) *at = i;
    if (i < 0) return false;
    primary.RemoveAt(i);
    changes++;
    ForgetRenameHints();
    if (keyOrderOn) keyOrder.RemoveValue(const_cast<cSearchable*>(object));
    return true;
}

void cNamedList::Append(cSearchable* object)
{
    primary.Add(object);
    changes++;
    if (keyOrderOn)
    {
        keyOrder.Add(object);
        keyOrderSorted = false;
    }
}

void cNamedList::SortByName()
{
    cSearchable** data = primary.GetData();
    changes++;
    std::stable_sort(data, data + primary.GetCount(),
                     [](const cSearchable* a, const cSearchable* b)
                     { return Compare(a->name, b->name) < 0; });
}

void cNamedList::RemoveByName(const cString& name)
{
    int i = Search(name);
    if (i < 0 || i >= primary.GetCount() || !SameName(primary[i]->name, name)) return;
    if (keyOrderOn) keyOrder.RemoveValue(primary[i]);
    primary.RemoveAt(i);
    changes++;
    ForgetRenameHints();
}

void cNamedList::RemoveAll()
{
    primary.SetCount(0);
    changes++;
    keyOrder.SetCount(0);
    ForgetRenameHints();
}

void cNamedList::DeleteAll()
{
    for (int i = 0; i < primary.GetCount(); i++)
        delete primary[i];
    RemoveAll();
}

void cNamedList::EnableKeyOrder()
{
    if (keyOrderOn) return;
    keyOrderOn = true;
    for (int i = 0; i < primary.GetCount(); i++)
        keyOrder.Add(primary[i]);
    keyOrder.SortDescending();
    keyOrderSorted = true;
}

void cNamedList::SortByKey()
{
    EnableKeyOrder();
    keyOrder.SortDescending();
    keyOrderSorted = true;
}

cSearchable* cNamedList::GetByKeyOrder(int i)
{
    EnableKeyOrder();
    if (!keyOrderSorted)
    {
        keyOrder.SortDescending();
        keyOrderSorted = true;
    }
    return keyOrder[i];
}
