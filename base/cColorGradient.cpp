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
} // namespace

cColorGradient::cColorGradient()
{
    type = "COLORGRADIENT";
    cSearchable::SetName("ColorGradient");
    RegisterCommands();
}

void cColorGradient::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

uint32_t cColorGradient::Evaluate(float t) const
{
    return Interpolate(t, &cKey::colour,
                       [](uint32_t a, uint32_t b, float f)
                       {
                           uint32_t result = 0;
                           for (int shift = 0; shift < 32; shift += 8)
                           {
                               float v = static_cast<float>((a >> shift) & 0xff) * (1 - f) +
                                         static_cast<float>((b >> shift) & 0xff) * f;
                               int channel = static_cast<int>(v); // truncated toward zero
                               channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
                               result |= static_cast<uint32_t>(channel) << shift;
                           }
                           return result;
                       });
}

void cColorGradient::AddColor(float t, uint32_t colour)
{
    AddKey(cKey{t, colour});
}

void cColorGradient::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kClear:
        Clear();
        break;
    case kAddColor:
        if (command->GetArgumentCount() < 2) break;
        AddColor(command->GetArgument(0)->GetFloat(),
                 static_cast<uint32_t>(command->GetArgument(1)->GetInt()));
        break;
    default:
        break;
    }
}
