// The single command interpreter: the table of every registered command (keyed owner + "/" + name),
// named constants per module type, the groups, the language texts and character table, and the current
// module. It runs one line at a time (path, lookup, defaults, constants, dispatch) and the system commands.
// The current module and the nesting of script files belong to the thread that runs the lines: a script on
// the job thread and a line on the main thread each run against their own, so neither moves the other's.
#pragma once

#include "base/cArray.h"
#include "base/cNamedList.h"
#include "base/cSearchable.h"
#include "base/cString.h"
#include "core/cCommand.h"
#include "core/cModule.h"

#include <cstdint>
#include <mutex>

class cGroup;

class cInterpreter : public cModule
{
public:
    // one entry of the character table: a character code as four hexadecimal digits, and its number
    class cChar : public cSearchable
    {
    public:
        int value = 0;
    };

    cInterpreter();
    ~cInterpreter() override;

    static cInterpreter* Get(); // null before the interpreter is built

    void AddCommand(cModule* module, int id, const cString& signature);
    void AddSystemCommand(int id, const cString& signature);
    void AddConstant(cModule* module, int value, const cString& name);
    bool IsTypeRegistered(const cString& type) const;
    cCommand* FindCommand(const cCommand* command) const;
    int FindConstant(cModule* module, const cString& name) const; // -1 when there is none

    bool Execute(cModule* module, const cString& line);                 // true only for "terminate"
    cModule* GetCurrentModule() const { return State().currentModule; } // the calling thread's
    void SetCurrentModule(cModule* module) { State().currentModule = module; }
    cString GetCurrentModuleName() const;
    cString GetCurrentModuleType() const;
    cModule* GetRoot(); // the application object; without one, the top of the interpreter's own tree
    void SetRoot(cModule* module)
    {
        root = module;
    }                                   // set by the application as soon as it makes the interpreter
    void ForgetModule(cModule* module); // a module being deleted is neither current nor put back later
    void Clear();

    // script files and groups
    void RunFile(const cString& name, cModule* module); // name without ".vsc"
    cGroup* GetGroup(const cString& name);              // created on first use, never null
    cGroup* GetGroup(const char* name);                 // the same; a group that exists costs no string
    // moves only when the groups go (they all go together, in Clear) and differs from every other
    // interpreter's: a group found while it stands is that group for as long as it stands
    std::uint64_t GetGroupsEra() const { return groupsEra; }
    int GetRunDepth() const { return State().runDepth; } // the calling thread's

    // language texts and the character table
    void LoadLanguage();                 // defined beside the language texts, core/cTextData.cpp
    cString FindText(const cString& id); // the text of an id, or the empty text with a level-0 line
    int GetChar(int code) const;
    cNamedList& GetTexts() { return texts; }
    cNamedList& GetChars() { return chars; }

    void OnCommand(cCommand* command) override; // "char"

    const cNamedList& GetCommands() const { return commands; }

private:
    // what one thread's lines keep between them
    struct cRunState
    {
        cModule* currentModule = nullptr; // not owned; null until the thread's first line runs
        int runDepth = 0;                 // nesting of "run" and "runifexists"
        int fileNesting = 0;              // files being run, by any caller
        int filesStarted = 0;             // by "run" and "runifexists" under the outermost file or line
    };
    cRunState& State() const; // the calling thread's, made on its first use

    void RunSystemCommand(cCommand* command, int given); // given: the arguments the line itself held
    void RunScript(const cCommand* command, bool onlyIfExists);
    void PrintProperty(cModule* module, cProperty* property);
    void KeepForRestore(cModule** slot); // a module a line or a file puts back when it ends
    void DropRestore(cModule** slot);

    cNamedList commands;  // owned, keyed owner + "/" + name
    cNamedList constants; // owned, keyed type + "/" + name, the value in the id
    cNamedList groups;    // owned cGroup records
    cModule* root;        // not owned; the interpreter joins the tree only at the end of start-up
    std::uint64_t serial; // tells this interpreter's thread states from those of earlier ones
    std::uint64_t groupsEra;
    mutable cArray<cRunState*> runStates; // owned, one per thread that has run lines, kept until the end
    cNamedList texts;                     // owned cTextData records
    cNamedList chars;                     // owned cChar records
    cArray<cModule**> restoreSlots;       // the modules waiting to be put back, for ForgetModule
    mutable std::mutex restoreLock;       // modules may be deleted on either thread; guards runStates too
};

// one group found by its name once and kept while the interpreter's groups stand: the name is looked up
// again only after a clear, or in another interpreter
class cGroupLookup
{
public:
    constexpr explicit cGroupLookup(const char* name) : name(name) {}
    cGroup* Get() // created on first use, never null
    {
        cInterpreter* interpreter = cInterpreter::Get();
        if (era != interpreter->GetGroupsEra())
        {
            group = interpreter->GetGroup(name);
            era = interpreter->GetGroupsEra();
        }
        return group;
    }

private:
    const char* name;
    cGroup* group = nullptr;
    std::uint64_t era = 0; // no interpreter's
};
