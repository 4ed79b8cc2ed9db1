/*
 * Turns text lines into calls on modules. Execute resolves an optional path to a module, finds the
 * command under that module's type or under SYSTEM, fills in defaults and constants, then calls
 * the module's OnCommand or RunSystemCommand. Scripts come back round: RunFile feeds its lines to
 * Execute, whose run commands reach RunFile again through RunScript. The current module and the
 * nesting counts sit in a state per thread, while the command, constant, group and text tables
 * belong to the interpreter as a whole; restoreLock covers the list of thread states and the
 * restore slots.
 */
#include "core/cInterpreter.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"

#include "core/cConsole.h"
#include "core/cFileSystem.h"
#include "core/cGroup.h"
#include "core/cProperty.h"
#include "core/cTextData.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

cInterpreter* instance = nullptr; // the single interpreter, set by its constructor

const int maximumRunDepth = 8;
// files that "run" and "runifexists" may start under one outermost file or line: the depth limit alone lets
// a file of ten runs of itself start ten to the eighth files; real scripts start a few hundred at most
const int maximumFilesPerRun = 4096;

// These ids link the registration table to the dispatch: RunSystemCommand switches on them, except
// Terminate, which Execute answers itself by returning true.
enum SystemCommand
{
    Enter = 0,
    Exit = 1,
    Terminate = 2,
    Echo = 3,
    Run = 4,
    ListCommands = 5,
    ListModules = 6,
    Root = 7,
    RunIfExists = 8,
    ListProperties = 9,
    SetPropertyCommand = 10,
    PrintPropertyCommand = 11,
};

// the system commands in the order of registration; an alias is a second entry with the same id
const struct
{
    int id;
    const char* signature;
} systemCommands[] = {
    {Enter, "enter null"},
    {Enter, "> null"},
    {Exit, "exit"},
    {Exit, "<"},
    {Terminate, "terminate"},
    {Echo, "echo null"},
    {Run, "run null"},
    {ListCommands, "listcommands 0"},
    {ListCommands, "lc 0"},
    {ListModules, "listmodules 0"},
    {ListModules, "lm 0"},
    {Root, "root"},
    {RunIfExists, "runifexists null"},
    {ListProperties, "listproperties"},
    {ListProperties, "lp"},
    {SetPropertyCommand, "setproperty null 0"},
    {SetPropertyCommand, "sp null 0"},
    {PrintPropertyCommand, "printproperty null"},
    {PrintPropertyCommand, "pp null"},
};

const int charCommand = 0; // the interpreter's own "char"

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// scratch for lookup keys, one per thread: module constructors register commands on the job thread
thread_local cString lookupKey;

// the calling thread's run state, and the interpreter it belongs to: an interpreter built later (a test's
// next one, possibly at the same address) has another serial and gives the thread a fresh state
struct cThreadState
{
    std::uint64_t serial = 0;
    void* state = nullptr;
};
thread_local cThreadState threadState;
// Raised before it is read, so the first serial is 1 and the 0 in a fresh thread state or
// cGroupLookup matches no interpreter. Clear draws new group eras from the same counter, which
// keeps eras and serials from repeating.
std::atomic<std::uint64_t> lastSerial{0};

// owner + "/" + name written into key, reusing its storage
void MakeKey(cString& key, const cString& owner, const cString& name)
{
    int ownerLength = owner.GetLength();
    int nameLength = name.GetLength();
    // The exact length is set before the raw copies below: owner "SYSTEM" and name "run" need 6 +
    // 1 + 3 = 10 characters for "SYSTEM/run".
    key.SetLength(ownerLength + 1 + nameLength);
    char* data = key.GetData();
    std::memcpy(data, owner.CStr(), static_cast<size_t>(ownerLength));
    data[ownerLength] = '/';
    std::memcpy(data + ownerLength + 1, name.CStr(), static_cast<size_t>(nameLength));
}

// a printed line: level 0, no module name or type, so the console shows it bare
void Print(const cString& text)
{
    ::Log(text, 0, cString(), cString());
}

cString MakeKey(const cString& owner, const cString& name)
{
    cString key;
    MakeKey(key, owner, name);
    return key;
}

} // namespace

// Members are initialised in the order of their declaration, serial before groupsEra, so the era
// can start from the serial. The type has to be set before "char" is registered, because
// AddCommand takes the owner from it.
cInterpreter::cInterpreter() : root(nullptr), serial(++lastSerial), groupsEra(serial)
{
    type = "INTERPRETER";
    cSearchable::SetName("Interpreter");
    instance = this;
    for (const auto& command : systemCommands)
        AddSystemCommand(command.id, command.signature);
    AddCommand(this, charCommand, "char 0020 32");
    Log("Initialized.", 0);
}

// Clear runs while instance still points here, so modules leaving their groups can still reach the
// interpreter. Threads may keep a pointer to a deleted state, but its serial matches no later
// interpreter and State does not follow it.
cInterpreter::~cInterpreter()
{
    Clear();
    for (int i = 0; i < runStates.GetCount(); i++)
        delete runStates[i];
    if (instance == this) instance = nullptr;
}

// The usual call compares two serials and takes no lock. A thread's first call makes a state and
// lists it under the lock, since ForgetModule walks that list from whichever thread deletes a
// module.
cInterpreter::cRunState& cInterpreter::State() const
{
    if (threadState.serial == serial) return *static_cast<cRunState*>(threadState.state);
    cRunState* state = NEW cRunState;
    {
        std::lock_guard<std::mutex> guard(restoreLock);
        runStates.Add(state);
    }
    threadState.serial = serial;
    threadState.state = state;
    return *state;
}

cInterpreter* cInterpreter::Get()
{
    return instance;
}

void cInterpreter::Clear()
{
    // members still in a group forget it first, so that none of them holds a group that is gone
    for (int i = 0; i < groups.GetCount(); i++)
    {
        cGroup* group = static_cast<cGroup*>(groups[i]);
        cNamedList& members = group->GetMembers();
        // LeaveGroup is expected to shorten this very list, so the loop takes the last member
        // until none is left. If a call leaves the count as it was, RemoveAll empties the list,
        // which keeps the loop from running for ever.
        while (members.GetCount() > 0)
        {
            int before = members.GetCount();
            static_cast<cModule*>(members[before - 1])->LeaveGroup(group->GetName());
            if (members.GetCount() >= before) members.RemoveAll();
        }
    }
    constants.DeleteAll();
    commands.DeleteAll();
    groups.DeleteAll();
    // A new era makes each cGroupLookup look its group up again instead of using a pointer to a
    // group deleted just above.
    groupsEra = ++lastSerial;
    texts.DeleteAll();
    chars.DeleteAll();
}

void cInterpreter::AddCommand(cModule* module, int id, const cString& signature)
{
    cCommand* command = NEW cCommand;
    command->Parse(module->GetType(), id, signature, false);
    // The check compares owner and command name, not arguments: "run null" and "run 0" under one
    // owner clash, and the first one registered stands.
    if (FindCommand(command))
    {
        delete command;
        Log(cString("Cannot add Command '") + signature + "'. Name already exists.", 3);
        return;
    }
    // The key must be set before the command is added, because the list sorts and finds its
    // entries by name.
    command->SetName(MakeKey(command->GetOwner(), command->GetCommandName()));
    commands.AddUnique(command);
}

// Works as AddCommand does, but under the owner "SYSTEM", where Execute looks when the module's
// own type lacks the command.
void cInterpreter::AddSystemCommand(int id, const cString& signature)
{
    cCommand* command = NEW cCommand;
    command->Parse("SYSTEM", id, signature, true);
    if (FindCommand(command))
    {
        delete command;
        Log(cString("Cannot add System Command '") + signature + "'. Name already exists.", 3);
        return;
    }
    command->SetName(MakeKey(command->GetOwner(), command->GetCommandName()));
    commands.AddUnique(command);
}

void cInterpreter::AddConstant(cModule* module, int value, const cString& constantName)
{
    cCommand* constant = NEW cCommand;
    constant->Parse(module->GetType(), value, constantName, false);
    // The owner is the module's type, so two types can each have a constant of the same name, and
    // modules of one type share theirs.
    cString key = MakeKey(constant->GetOwner(), constant->GetCommandName());
    if (constants.Find(key))
    {
        delete constant;
        Log(cString("Cannot add Constant '") + constantName + "'. Name already exists.", 2);
        return;
    }
    constant->SetName(key);
    constants.AddUnique(constant);
}

bool cInterpreter::IsTypeRegistered(const cString& typeKeyword) const
{
    for (int i = 0; i < commands.GetCount(); i++)
        if (static_cast<cCommand*>(commands[i])->GetOwner() == typeKeyword) return true;
    return false;
}

cCommand* cInterpreter::FindCommand(const cCommand* command) const
{
    MakeKey(lookupKey, command->GetOwner(), command->GetCommandName());
    return static_cast<cCommand*>(commands.Find(lookupKey));
}

int cInterpreter::FindConstant(cModule* module, const cString& constantName) const
{
    // With no constants registered the answer comes before a key is built.
    if (!module || constants.GetCount() == 0) return -1;
    MakeKey(lookupKey, module->GetType(), constantName);
    cCommand* constant = static_cast<cCommand*>(constants.Find(lookupKey));
    return constant ? constant->GetId() : -1;
}

cString cInterpreter::GetCurrentModuleName() const
{
    cModule* current = State().currentModule;
    return current ? current->GetName() : cString();
}

cString cInterpreter::GetCurrentModuleType() const
{
    cModule* current = State().currentModule;
    return current ? current->GetType() : cString();
}

// Until SetRoot is called this climbs the parents from the interpreter, and gives the interpreter
// itself while it has no parent.
cModule* cInterpreter::GetRoot()
{
    if (root) return root;
    cModule* top = this;
    while (top->GetParent())
        top = top->GetParent();
    return top;
}

// Clears the module from the current module of each thread and from each saved value that Execute
// or RunFile will put back. Without the second loop, a command that deletes the module which was
// current before its line would bring a dangling pointer back when the line ends.
void cInterpreter::ForgetModule(cModule* module)
{
    // the next line that finds no current module starts from the root, on whichever thread had it
    std::lock_guard<std::mutex> guard(restoreLock);
    for (int i = 0; i < runStates.GetCount(); i++)
        if (runStates[i]->currentModule == module) runStates[i]->currentModule = nullptr;
    for (int i = 0; i < restoreSlots.GetCount(); i++)
        if (*restoreSlots[i] == module) *restoreSlots[i] = nullptr;
}

// The slot is the address of a local variable in Execute or RunFile, so it has to be dropped
// before that function returns.
void cInterpreter::KeepForRestore(cModule** slot)
{
    std::lock_guard<std::mutex> guard(restoreLock);
    restoreSlots.Add(slot);
}

void cInterpreter::DropRestore(cModule** slot)
{
    std::lock_guard<std::mutex> guard(restoreLock);
    restoreSlots.RemoveValue(slot);
}

bool cInterpreter::Execute(cModule* module, const cString& line)
{
    cRunState& state = State();
    cModule*& currentModule = state.currentModule;
    const char* text = line.CStr();
    const char* start = text;
    while (*start == ' ' || *start == '\t')
        start++;
    const char* wordEnd = start;
    const char* lastSeparator = nullptr;
    // The scan stops at the first blank, so separators in arguments are not taken for a path: "run
    // maps/one" has no path and passes "maps/one" on whole.
    for (; *wordEnd && *wordEnd != ' ' && *wordEnd != '\t'; wordEnd++)
        if (IsPathSeparator(*wordEnd)) lastSeparator = wordEnd;

    cModule* target = nullptr;
    const char* toParse = start;
    if (lastSeparator)
    {
        const char* component = start;
        for (const char* p = start; p <= lastSeparator; p++)
        {
            if (!IsPathSeparator(*p)) continue;
            int length = static_cast<int>(p - component);
            // Empty components are skipped, so "a//b/x" means "a/b/x", and "/x" names no target
            // and runs as plain "x".
            if (length > 0)
            {
                cString name = line.Mid(static_cast<int>(component - text), length);
                if (name == "*")
                    target = GetRoot();
                else
                {
                    // A relative path starts from the module passed in, then the thread's current
                    // module, then the root. Later components go on from the target reached so
                    // far.
                    if (!target) target = module ? module : currentModule ? currentModule : GetRoot();
                    if (name == "..")
                    {
                        target = target->GetParent();
                        if (!target)
                        {
                            Log("Parent module not found.", 2);
                            return false;
                        }
                    }
                    else
                    {
                        cModule* child = target->FindSubmodule(name);
                        if (!child)
                        {
                            Log(cString("Submodule '") + name + "' not found.", 2);
                            return false;
                        }
                        target = child;
                    }
                }
            }
            component = p + 1;
        }
        toParse = lastSeparator + 1;
    }
    if (!target) target = module;

    // With a target, from a path or from the caller, the change of current module lasts for this
    // line: "a/enter b" ends where it began. Without one nothing is put back, so a plain "enter b"
    // stays in force for the lines that follow.
    cModule* remembered = currentModule;
    if (target)
    {
        currentModule = target;
        KeepForRestore(&remembered);
    }
    else if (!currentModule)
        currentModule = GetRoot();
    cModule* runIn = currentModule;

    bool result = false;
    cCommand command;
    command.Parse(runIn->GetType(), 0, toParse, false);
    // A command named "<NULL>" is passed over without a message.
    if (!(command.GetCommandName() == "<NULL>"))
    {
        cCommand* registered = FindCommand(&command);
        if (!registered)
        {
            // the same words under the system owner
            command.SetOwner("SYSTEM");
            // The module's own type was tried first, so its command wins over a system command of
            // the same name.
            registered = FindCommand(&command);
        }
        if (!registered)
            Log(cString("Command '") + command.GetCommandName() + "' is not available in module '" +
                    runIn->GetName() + "' [" + runIn->GetType() + "].",
                2);
        else
        {
            // Counted before the signature supplies defaults, because setproperty must tell a
            // value that was typed from one that was filled in.
            int given = command.GetArgumentCount();
            command.ApplySignature(registered);
            // This comes after the defaults, so a default argument can name a constant too.
            // Constants are looked up by the type of the module the command runs in.
            if (constants.GetCount() > 0)
                for (int i = 0; i < command.GetArgumentCount(); i++)
                    command.GetArgument(i)->ResolveConstant(runIn);
            if (!command.IsSystem())
                runIn->OnCommand(&command);
            else if (command.GetId() == Terminate)
                result = true;
            else
                RunSystemCommand(&command, given);
        }
    }
    if (target)
    {
        // The slot stays registered through the dispatch, so if the command deleted the remembered
        // module, the value put back here is null.
        DropRestore(&remembered);
        currentModule = remembered;
    }
    return result;
}

// A property with an id of 0 or more is refreshed by its module before printing; one with a
// negative id is printed as it stands.
void cInterpreter::PrintProperty(cModule* module, cProperty* property)
{
    if (property->GetId() >= 0) module->UpdateProperty(property);
    cString text = property->GetPropertyName();
    if (property->IsString())
    {
        text += " ";
        text += property->GetText().CStr();
    }
    else
        for (int i = 0; i < property->GetCount(); i++)
        {
            text += " ";
            text += cString::FromFloat(property->GetValue(i), 0, 10).CStr();
        }
    Print(text);
}

// Works on the thread's current module by reference, so "enter", "exit" and "root" move it
// directly. Whether the move outlasts the line is settled in Execute, which puts the old module
// back when the line had a target.
void cInterpreter::RunSystemCommand(cCommand* command, int given)
{
    cModule*& currentModule = State().currentModule;
    cModule* current = currentModule;
    static const cString none;
    const cString& first = command->GetArgumentCount() > 0 ? command->GetArgument(0)->GetText() : none;
    switch (command->GetId())
    {
    case Enter:
    {
        cModule* child = current->FindSubmodule(first);
        if (child)
            currentModule = child;
        else
            Log(cString("Submodule '") + first + "' not found.", 2);
        break;
    }
    case Exit:
        if (current->GetParent())
            currentModule = current->GetParent();
        else
            Log("Cannot exit from root.", 2);
        break;
    case Echo:
        Print(first);
        break;
    case Run:
        RunScript(command, false);
        break;
    case RunIfExists:
        RunScript(command, true);
        break;
    case ListCommands:
    {
        bool all = first == "all";
        // The registered default "0" stands for the type of the current module. Another word is
        // taken as an owner, so "listcommands SYSTEM" lists the system commands; for "all" the
        // owner is not used.
        cString owner = first == "0" ? current->GetType() : first;
        if (all)
            Print("All commands:");
        else if (first == "0")
            Print("Commands of current module:");
        else
            Print(cString("Commands of '") + first + "':");
        for (int i = 0; i < commands.GetCount(); i++)
        {
            cCommand* registered = static_cast<cCommand*>(commands[i]);
            if (all)
                Print(cString(" ") + registered->GetOwner() + "/" + registered->GetCommandName());
            else if (registered->GetOwner() == owner)
                Print(cString(" ") + registered->GetCommandName());
        }
        break;
    }
    case ListModules:
        Print("Submodules of current module:");
        for (int i = 0; i < current->GetChildCount(); i++)
        {
            cModule* child = current->GetChild(i);
            Print(cString(" ") + child->GetName() + "[" + child->GetType() + "]");
        }
        break;
    case Root:
        currentModule = GetRoot();
        break;
    case ListProperties:
    {
        Print("Properties of current module:");
        const cNamedList& list = current->GetProperties();
        for (int i = 0; i < list.GetCount(); i++)
            PrintProperty(current, static_cast<cProperty*>(list[i]));
        break;
    }
    case SetPropertyCommand:
    {
        // an empty quotation is no argument at all: a text given no value is the empty text, which is how
        // a saved empty text reads back
        const cString value = given > 1 ? command->GetArgument(1)->GetText() : cString();
        // Numbers go in by position: "setproperty size 1 2 3" sets indexes 0, 1 and 2 from
        // arguments 1, 2 and 3. With no value typed, a number property gets the default 0 at index
        // 0, while a text property becomes empty instead of "0".
        if (current->IsStringProperty(first))
            current->SetStringProperty(first, value);
        else
            for (int i = 0; i + 1 < command->GetArgumentCount(); i++)
                current->SetProperty(first, command->GetArgument(i + 1)->GetFloat(), i);
        break;
    }
    case PrintPropertyCommand:
        if (cProperty* property = current->FindProperty(first)) PrintProperty(current, property);
        break;
    }
}

// Applies both limits before a file is opened. A "runifexists" uses up one of the counted files
// even when its file turns out to be missing.
void cInterpreter::RunScript(const cCommand* command, bool onlyIfExists)
{
    const cString& fileName = command->GetArgument(0)->GetText();
    cRunState& state = State();
    int& runDepth = state.runDepth;
    int& filesStarted = state.filesStarted;
    // Raised before the test, so eight nested runs pass and the ninth is refused. Each way out
    // lowers it again; a missed decrement would shrink the depth left to later scripts on this
    // thread.
    runDepth++;
    if (runDepth > maximumRunDepth)
    {
        Log(cString("Cannot run '") + fileName + "'. Maximum file depth exceeded.", 3);
        runDepth--;
        return;
    }
    // a run from a line outside every file is the outermost file itself; the files below it are counted
    if (state.fileNesting > 0 && filesStarted++ >= maximumFilesPerRun)
    {
        // said once: every file still open would say it again for each of its lines
        if (filesStarted == maximumFilesPerRun + 1)
            Log(cString("Cannot run '") + fileName + "'. Maximum number of files exceeded.", 3);
        // The count goes on rising after the limit: runs 1 to 4096 pass, and the 4097th brings it
        // to 4097, the one value that logs.
        runDepth--;
        return;
    }
    if (!onlyIfExists)
        RunFile(fileName, nullptr);
    else if (cFileSystem* fileSystem = cFileSystem::GetFileSystem())
    {
        // This open just tests for the file, so that a missing one does not bring the error line
        // RunFile would log. RunFile then opens the file again for reading.
        cFS_File* file = fileSystem->Open(fileName + ".vsc");
        bool exists = file->Exists();
        fileSystem->Close(file);
        if (exists) RunFile(fileName, nullptr);
    }
    runDepth--;
}

// With a module, the file runs in it and the caller's current module comes back afterwards. With
// null, the file starts in the current module and whatever its "enter" and "exit" lines leave
// behind stays for the caller.
void cInterpreter::RunFile(const cString& fileName, cModule* module)
{
    cFileSystem* fileSystem = cFileSystem::GetFileSystem();
    // Without a file system the pointer is null and the run ends in the same "not found" line as a
    // missing file.
    cFS_File* file = fileSystem ? fileSystem->Open(fileName + ".vsc") : nullptr;
    cRunState& state = State();
    cModule*& currentModule = state.currentModule;
    cModule* remembered = currentModule;
    if (module)
    {
        currentModule = module;
        KeepForRestore(&remembered);
    }
    // the outermost file starts a new count of the files its runs may start
    if (state.fileNesting++ == 0) state.filesStarted = 0;
    if (file && file->Exists())
    {
        file->SetPosition(0);
        while (file->GetPosition() < file->GetSize())
        {
            cString line = file->ReadLine();
            // Passing null makes the line run in the thread's current module, so an "enter" holds
            // for the next lines. "terminate" jumps to the end of this file alone: the "run" that
            // started it returns false, and the outer file goes on.
            if (Execute(nullptr, line)) file->SetPosition(file->GetSize());
        }
    }
    else
        Log(cString("File '") + fileName + ".vsc' not found.", 2);
    // The count must fall once per run. If it stayed above 0, the next outermost file would not
    // reset the number of files started and would inherit a used-up limit.
    state.fileNesting--;
    if (module)
    {
        DropRestore(&remembered);
        currentModule = remembered;
    }
    if (file) fileSystem->Close(file);
}

cGroup* cInterpreter::GetGroup(const char* groupName)
{
    // An existing group is found straight from the characters; a missing one goes to the other
    // overload, which creates it.
    if (cGroup* group = static_cast<cGroup*>(groups.Find(groupName))) return group;
    return GetGroup(cString(groupName));
}

cGroup* cInterpreter::GetGroup(const cString& groupName)
{
    cGroup* group = static_cast<cGroup*>(groups.Find(groupName));
    if (group) return group;
    group = NEW cGroup;
    // The group is named before it is added, since the list files it under that name.
    group->SetName(groupName);
    groups.AddUnique(group);
    return group;
}

// Files a number under the code's text: "char 0041 65" makes an entry named "0041" with the value
// 65, which GetChar(65) finds.
void cInterpreter::OnCommand(cCommand* command)
{
    if (command->GetId() != charCommand) return;
    const cString& code = command->GetArgument(0)->GetText();
    // a repeated code keeps its first value; numbering the repeat would file it under another code
    if (chars.Find(code)) return;
    float number = command->GetArgument(1)->GetFloat();
    cChar* entry = NEW cChar;
    entry->SetName(code);
    entry->value = ToWhole(number);
    chars.AddUnique(entry);
}

int cInterpreter::GetChar(int code) const
{
    char buffer[16];
    // The code is written as at least four upper-case hexadecimal digits to match the names of the
    // entries: 32 becomes "0020". A larger code gets more digits, and a negative one is written as
    // its unsigned value.
    std::snprintf(buffer, sizeof(buffer), "%04X", static_cast<unsigned int>(code));
    cChar* entry = static_cast<cChar*>(chars.Find(buffer));
    // The result 0 stands both for a missing entry and for one whose number is 0.
    return entry ? entry->value : 0;
}

cString cInterpreter::FindText(const cString& id)
{
    cTextData* text = static_cast<cTextData*>(texts.Find(id));
    if (text) return text->GetText();
    Log(cString("TextID '") + id + "' not found", 0);
    return cString();
}
