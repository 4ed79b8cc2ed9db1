/*
 * Collects log lines from the engine and the base library in a ring of entries, echoes them and
 * hands them to the editor hook. The free Log functions pass a message to the console set by
 * SetLogSink, whose AddLine stores, formats and forwards it. A recursive lock guards the ring and
 * its head between threads. Lines are kept only once Init or Resize has given the ring entries.
 * Typed characters build an input line that Enter logs and gives to the interpreter.
 */
#include "core/cConsole.h"

#include "base/cMemoryPool.h"

#include "base/BaseLog.h"
#include "core/cInterpreter.h"
#include "platform/win.h"

#include <chrono>
#include <thread>

namespace
{
cConsole* logSink = nullptr; // not owned: the application creates and deletes the console
const int ringSize = 1024;
} // namespace

void Log(const cString& message, int level, const cString& name, const cString& type)
{
    if (logSink) logSink->AddLine(message, level, name, type);
}

void Log(const cString& message, int level)
{
    if (logSink) logSink->AddLine(message, level, cString(), cString());
}

namespace
{
// the base library reports through its own hook; its lines carry no module
void BaseLine(const char* message, int level)
{
    Log(cString(message), level);
}
} // namespace

// Both routes switch together: null also clears the base library's hook, so BaseLine is not called
// while no console is attached.
void SetLogSink(cConsole* console)
{
    logSink = console;
    SetBaseLogSink(console ? BaseLine : nullptr);
}

cConsole* GetConsole()
{
    return logSink;
}

cConsole::cConsole()
    : initialised(false), shutDown(false), open(false), head(0), editorOutput(nullptr), busyQuery(nullptr)
{
}

cConsole::~cConsole()
{
    Resize(0);
    // A console that is still the sink detaches itself, so later Log calls find null instead of a
    // deleted object.
    if (logSink == this) SetLogSink(nullptr);
}

void cConsole::Init()
{
    if (initialised) return;
    Resize(ringSize);
    Clear();
    initialised = true;
}

void cConsole::Shutdown()
{
    Resize(0);
    initialised = false;
    shutDown = true;
}

// Name "door" and type "Job" at level 4 give "door[Job]: Error: text"; with neither name nor type
// the colon is left out too.
cString cConsole::FormatLine(const cString& message, int level, const cString& name, const cString& type)
{
    cString line;
    if (name.GetLength() > 0) line = name;
    if (type.GetLength() > 0)
    {
        line += "[";
        line += type.CStr();
        line += "]";
    }
    if (name.GetLength() > 0 || type.GetLength() > 0) line += ": ";
    if (level == 2 || level == 3)
        line += "Warning: ";
    else if (level == 4)
        line += "Error: ";
    line += message.CStr();
    return line;
}

void cConsole::AddLine(const cString& message, int level, const cString& name, const cString& type)
{
    cString line;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        int size = ring.GetCount();
        // An empty ring, as before Init or after Shutdown, stores nothing, which also avoids a
        // modulo by zero; the line is still echoed and sent on.
        if (size > 0)
        {
            cEntry* entry = ring[head];
            entry->message = message;
            entry->name = name;
            entry->type = type;
            entry->level = level;
            head = (head + 1) % size;
        }
        line = FormatLine(message, level, name, type);
        // echoed under the lock so that lines of the two threads never interleave on standard error
        platform::EchoConsoleLine(line.CStr());
    }
    if (editorOutput) editorOutput(line.CStr(), line.GetLength());
}

bool cConsole::GetEntry(int n, cEntry& entry)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    int size = ring.GetCount();
    if (size == 0) return false;
    // A C++ remainder keeps the sign of the dividend, so size is added before the second modulo:
    // head 0, n 1 and size 1024 give -1, then 1023, the last slot.
    int position = ((head - n) % size + size) % size;
    const cEntry* source = ring[position];
    entry.message = source->message;
    entry.name = source->name;
    entry.type = source->type;
    entry.level = source->level;
    return true;
}

int cConsole::GetSize()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return ring.GetCount();
}

void cConsole::Resize(int n)
{
    if (n < 0) n = 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    int size = ring.GetCount();
    int kept = n < size ? n : size;
    resizeSpare.SetCount(0);
    // When growing, blank entries go in ahead of the kept ones, so with head back at 0 new lines
    // use up the blanks before overwriting old text.
    for (int i = 0; i < n - kept; i++)
        resizeSpare.Add(NEW cEntry);
    // old entries in age order, oldest first: the oldest sits at head once the ring has filled
    for (int age = 0; age < size; age++)
    {
        cEntry* entry = ring[(head + age) % size];
        // Shrinking drops the oldest lines: from 1024 to 4, ages 0 to 1019 are deleted and 1020 to
        // 1023 kept.
        if (age < size - kept)
            delete entry;
        else
            resizeSpare.Add(entry);
    }
    ring.SetCount(0);
    for (int i = 0; i < resizeSpare.GetCount(); i++)
        ring.Add(resizeSpare[i]);
    resizeSpare.SetCount(0);
    head = 0;
    if (n == 0)
    {
        ring.Clear();
        resizeSpare.Clear();
    }
}

void cConsole::Clear()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    head = 0;
    for (int i = 0; i < ring.GetCount(); i++)
    {
        ring[i]->message = "";
        ring[i]->name = "";
        ring[i]->type = "";
        ring[i]->level = 0;
    }
}

void cConsole::Close()
{
    inputLine = "";
    open = false;
}

void cConsole::OnChar(int code)
{
    if (!open) return;
    if (code == 8)
    {
        if (inputLine.GetLength() > 0) inputLine = inputLine.Left(inputLine.GetLength() - 1);
    }
    else if (code == 27)
        inputLine = "";
    else if (code == 13)
    {
        // a line must not run while the job thread builds a world
        while (busyQuery && busyQuery())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cInterpreter* interpreter = cInterpreter::Get();
        // Fetched before Execute, so the echoed prompt names the module that was current when
        // Enter was pressed.
        cString current = interpreter ? interpreter->GetCurrentModuleName() : cString();
        Log(cString("*") + current + ">" + inputLine, 0);
        if (interpreter) interpreter->Execute(nullptr, inputLine);
        Log(cString(" "), 0);
        inputLine = "";
    }
    else
        inputLine += static_cast<char>(code);
}
