/*
 * Connects the curve to scripts: the constructor registers the commands under the module's type,
 * and OnCommand turns each one into a change of the keys.
 */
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
} // namespace

cCharacteristic::cCharacteristic()
{
    // Set before RegisterCommands, which asks the interpreter about this type.
    type = "CHARACTERISTIC";
    cSearchable::SetName("Characteristic");
    RegisterCommands();
}

void cCharacteristic::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    // Without an interpreter the curve still works from code; a type already registered is not
    // registered again.
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    for (const auto& command : s_Commands)
        interpreter->AddCommand(this, command.id, command.signature);
}

void cCharacteristic::AddValue(float t, float value)
{
    // An empty curve makes the key search return -1, which the array's insertion takes as an
    // append.
    AddKey(cKey{t, value});
}

void cCharacteristic::OnCommand(cCommand* command)
{
    switch (command->GetId())
    {
    case kClear:
        Clear();
        break;
    case kAddValue:
        if (command->GetArgumentCount() < 2) break;
        AddValue(command->GetArgument(0)->GetFloat(), command->GetArgument(1)->GetFloat());
        break;
    default:
        break;
    }
}
