/*
 * Lets scripts and code fill the gradient through the same AddColor. The ids in the command table
 * are the ones OnCommand switches on, so the two must change together.
 */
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
    // The commands belong to the type, not to one gradient, so a registered type needs nothing
    // more.
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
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
        // The cast keeps all 32 bits of a negative int: -1 becomes 0xFFFFFFFF, opaque white.
        AddColor(command->GetArgument(0)->GetFloat(),
                 static_cast<uint32_t>(command->GetArgument(1)->GetInt()));
        break;
    default:
        break;
    }
}
