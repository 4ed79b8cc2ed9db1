// Runs a saved text (CR LF lines, as the save format writes them) line by line with a module as the
// current one, as running a script file for that module does. It reads no file and restores the module
// that was current before.
#pragma once

#include "core/cInterpreter.h"
#include "core/cModule.h"

#include <string>

inline void RunSaved(cInterpreter* interpreter, cModule* module, const std::string& text)
{
    cModule* remembered = interpreter->GetCurrentModule();
    interpreter->SetCurrentModule(module);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        interpreter->Execute(nullptr, text.substr(start, end - start).c_str());
        start = end + 2;
    }
    interpreter->SetCurrentModule(remembered);
}
