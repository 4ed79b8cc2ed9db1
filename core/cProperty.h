// A module's named value: a float vector or a text, with the id its owner switches on, a save priority
// (the order key, higher saved first) and a lock. Registration, reads and writes go through cModule,
// which calls the owner's UpdateProperty and CommitProperty; this class is the plain storage.
#pragma once

#include "base/cArray.h"
#include "base/cVector3.h"
#include "base/cSearchable.h"
#include "base/cString.h"

class cProperty : public cSearchable
{
public:
    explicit cProperty(bool isString);
    ~cProperty() override;

    bool IsString() const { return isString; }
    bool IsLocked() const { return locked; }
    void Lock() { locked = true; } // there is no unlock
    int GetId() const { return id; }
    const cString& GetPropertyName() const { return propertyName; } // the name written in saves
    cString GetName() const { return propertyName; }
    const cString& GetText() const { return text; }
    void SetText(const cString& value) { text = value; }
    void SetNameAndId(const cString& name, int newId);

    int GetCount() const { return values.GetCount(); }
    float GetValue(int index) const; // 0 at or past the count
    cVector3 GetVector() const;      // values 0 to 2, 0 where the vector is shorter
    void SetValue(float value, int index);
    void SetVector(float x, float y, float z);

private:
    int id;               // 0 or more: the owner's update and commit run; negative: plain storage
    cString propertyName; // "Property" until registration names it
    cArray<float> values;
    cString text;
    bool isString;
    bool locked;
};
