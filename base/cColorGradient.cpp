#include "base/cColorGradient.h"

#include "core/cCommand.h"
#include "core/cInterpreter.h"

namespace
{
enum
{
    kClear = 1,
    kAddColor = 2,
};

const struct
{
    int id;
    const char* signature;
} s_Commands[] = {
    {kClear, "clear"},
    {kAddColor, "addcolor 0.0f FFFFFFFF"},
};
}

cColorGradient::cColorGradient()
{
    type = "COLORGRADIENT";
    cSearchable::SetName("ColorGradient");
    RegisterCommands();
}

cColorGradient::~cColorGradient()
{
    keys.Clear();
}

void cColorGradient::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type))
        return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

int cColorGradient::FindKey(float t) const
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

uint32_t cColorGradient::Evaluate(float t) const
{
    int count = keys.GetCount();
    if (count == 0)
        return 0;
    int i = FindKey(t);
    if (i >= count)
        return keys[count - 1].colour;
    if (i <= 0)
        return keys[0].colour;
    const cKey& a = keys[i - 1];
    const cKey& b = keys[i];
    float f = (t - a.t) / (b.t - a.t);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float v = static_cast<float>((a.colour >> shift) & 0xff) * (1 - f) + static_cast<float>((b.colour >> shift) & 0xff) * f;
        int channel = static_cast<int>(v);  // truncated toward zero
        channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
        result |= static_cast<uint32_t>(channel) << shift;
    }
    return result;
}

void cColorGradient::AddColor(float t, uint32_t colour)
{
    int i = FindKey(t);
    if (i >= 0 && i < keys.GetCount() && keys[i].t == t)
    {
        keys[i].colour = colour;
        return;
    }
    keys.InsertAt(i, cKey{t, colour});
}

void cColorGradient::Clear()
{
    keys.SetCount(0);
}

void cColorGradient::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kClear:
        Clear();
        break;
    case kAddColor:
        if (command->GetArgumentCount() < 2)
            break;
        AddColor(command->GetArgument(0)->GetFloat(), static_cast<uint32_t>(command->GetArgument(1)->GetInt()));
        break;
    default:
        break;
    }
}
