/*
 * Formats cell keys and walks the cell tree to gather one object's neighbours. LinkAncestors
 * climbs the parent pointers and LinkSubtree recurses downwards; both pass what they meet to
 * cHashSpace::Link, which drops objects already gathered in the same listing.
 */
#include "scene/cHashSection.h"

#include "scene/cBoundedObject.h"
#include "scene/cHashSpace.h"

#include <cstdint>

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

namespace
{
// signed decimal, as "%d" writes it
char* PutNumber(char* to, int32_t value)
{
    // Negating as unsigned gives INT32_MIN its magnitude 2147483648, where signed negation would
    // overflow.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    if (value < 0) *to++ = '-';
    char digits[10];
    int count = 0;
    do
    {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (count > 0)
        *to++ = digits[--count];
    return to;
}
} // namespace

cString cHashSection::MakeKey(int32_t level, int32_t x, int32_t y, int32_t z)
{
    // Four numbers of at most 11 characters, such as -2147483648, three separators and the
    // terminating zero.
    char key[4 * 11 + 4];
    char* end = PutNumber(key, level);
    *end++ = ':';
    end = PutNumber(end, x);
    *end++ = ',';
    end = PutNumber(end, y);
    *end++ = ',';
    end = PutNumber(end, z);
    *end = 0;
    return cString(key);
}

void cHashSection::LinkAncestors(cBoundedObject* object)
{
    // Starts at the parent: this cell's own objects come from LinkSubtree, so a full listing needs
    // both calls.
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
