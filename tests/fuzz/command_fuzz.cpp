// One command line through the tokenizer, the three argument readings and a registered signature's
// defaults, as the interpreter parses every line of every script.
#include "core/cCommand.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Console();
    std::string line(reinterpret_cast<const char*>(data), size); // cut at the first NUL, as a C text is
    cCommand registered;
    registered.Parse("SYSTEM", 7, "sp null 0 0 0 0 null", true);
    cCommand command;
    command.Parse(cString(), -1, line.c_str(), false);
    for (int i = 0; i < command.GetArgumentCount(); i++)
    {
        const cString& text = command.GetArgument(i)->GetText();
        volatile float f = cCommand::cArgument::ReadFloat(text.CStr());
        volatile int n = cCommand::cArgument::ReadHex(text.CStr());
        (void)f;
        (void)n;
    }
    command.ApplySignature(&registered);
    volatile int count = command.GetArgumentCount();
    (void)count;
    return 0;
}
