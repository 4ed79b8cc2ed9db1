/*
 * Keeps a property's numbers in an array that grows when written past its end and reads as zero
 * outside its range, so no caller has to size it first.
 */
#include "core/cProperty.h"

cProperty::cProperty(bool stringProperty)
    : id(0), propertyName("Property"), isString(stringProperty), locked(false)
{
}

cProperty::~cProperty()
{
    values.Clear();
}

void cProperty::SetNameAndId(const cString& name, int newId)
{
    propertyName = name;
    id = newId;
}

float cProperty::GetValue(int index) const
{
    if (index < 0 || index >= values.GetCount()) return 0.0f;
    return values[index];
}

cVector3 cProperty::GetVector() const
{
    return cVector3(GetValue(0), GetValue(1), GetValue(2));
}

void cProperty::SetValue(float value, int index)
{
    // A negative index is dropped silently, matching the zero that GetValue gives for it.
    if (index < 0) return;
    // Writing index 4 when two values exist grows the count to 5: the loop zeroes 2 and 3, and the
    // last line fills 4.
    if (values.GetCount() < index + 1)
    {
        int old = values.GetCount();
        values.SetCount(index + 1);
        // values skipped over are zeroed, so a save never writes uninitialised storage
        for (int i = old; i < index; i++)
            values[i] = 0.0f;
    }
    values[index] = value;
}

void cProperty::SetVector(float x, float y, float z)
{
    SetValue(x, 0);
    SetValue(y, 1);
    SetValue(z, 2);
}
