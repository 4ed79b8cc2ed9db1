#include "scene/cHashSection.h"

#include "scene/cBoundedObject.h"
#include "scene/cHashSpace.h"

#include <cstdio>

cHashSection::cHashSection(const cString& key, int32_t level, int32_t x, int32_t y, int32_t z)
    : level(level), x(x), y(y), z(z), parent(nullptr)
{
    SetName(key);
}

cHashSection::~cHashSection()
{
    objects.RemoveAll();
    children.RemoveAll();
}

cString cHashSection::MakeKey(int32_t level, int32_t x, int32_t y, int32_t z)
{
    char key[64];
    std::snprintf(key, sizeof key, "%d:%d,%d,%d", static_cast<int>(level), static_cast<int>(x),
                  static_cast<int>(y), static_cast<int>(z));
    return cString(key);
}

void cHashSection::LinkAncestors(cBoundedObject* object)
{
    for (cHashSection* s = parent; s; s = s->parent)
        for (int i = 0; i < s->objects.GetCount(); i++)
        {
            cBoundedObject* o = static_cast<cBoundedObject*>(s->objects[i]);
            if (o != object) cHashSpace::Link(object, o);
        }
}

void cHashSection::LinkSubtree(cBoundedObject* object)
{
    for (int i = 0; i < objects.GetCount(); i++)
    {
        cBoundedObject* o = static_cast<cBoundedObject*>(objects[i]);
        if (o != object) cHashSpace::Link(object, o);
    }
    for (int i = 0; i < children.GetCount(); i++)
        static_cast<cHashSection*>(children[i])->LinkSubtree(object);
}
