#include "base/cCharacteristic.h"

#include "core/cCommand.h"
#include "core/cInterpreter.h"

namespace
{
enum
{
    kClear = 1,
    kAddValue = 2,
};

const struct
{
    int id;
    const char* signature;
} s_Commands[] = {
    {kClear, "clear"},
    {kAddValue, "addvalue 0.0f 0.0f"},
};
}

cCharacteristic::cCharacteristic()
{
    type = "CHARACTERISTIC";
    cSearchable::SetName("Characteristic");
    RegisterCommands();
}

cCharacteristic::~cCharacteristic()
{
    keys.Clear();
}

void cCharacteristic::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type))
        return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

int cCharacteristic::FindKey(float t) const
{
    int count = keys.GetCount();
    if (count == 0)
        return -1;
    int lo = 0, hi = count - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        if (keys[mid].t < t)
            lo = mid + 1;
        else if (keys[mid].t == t)
            return mid;
        else
            hi = mid - 1;
    }
    return lo;
}

float cCharacteristic::Evaluate(float t) const
{
    int count = keys.GetCount();
    if (count == 0)
        return 0.0f;
    int i = FindKey(t);
    if (i >= count)
        return keys[count - 1].value;
    if (i <= 0)
        return keys[0].value;
    const cKey& a = keys[i - 1];
    const cKey& b = keys[i];
    float f = (t - a.t) / (b.t - a.t);
    return a.value * (1 - f) + b.value * f;
}

void cCharacteristic::AddValue(float t, float value)
{
    int i = FindKey(t);
    if (i >= 0 && i < keys.GetCount() && keys[i].t == t)
    {
        keys[i].value = value;
        return;
    }
    keys.InsertAt(i, cKey{t, value});
}

void cCharacteristic::Clear()
{
    keys.SetCount(0);
}

void cCharacteristic::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kClear:
        Clear();
        break;
    case kAddValue:
        if (command->GetArgumentCount() < 2)
            break;
        AddValue(command->GetArgument(0)->GetFloat(), command->GetArgument(1)->GetFloat());
        break;
    default:
        break;
    }
}
