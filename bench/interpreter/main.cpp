// Runs one script of 100,000 lines through the engine's interpreter and through an embedded Tcl 8.6
// whose C commands do the same work (read the numbers, store them in the same module properties, log to
// the same silent console), and prints lines per second of each and their ratio.
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "core/cModule.h"
#include "platform/win.h"

#include <tcl8.6/tcl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Target of the property writes. Both interpreters write into the same instances, so the cost of
// storing a value is common to the two timings.
class BenchModule : public cModule
{
public:
    BenchModule(const char* moduleName, const char* moduleType, cModule* parentModule)
    {
        cSearchable::SetName(moduleName);
        type = moduleType;
        if (parentModule) Attach(parentModule);
        RegisterProperty("Scale", -1, 1.0f, 0);
        RegisterProperty("Position", -1, 0.0f, 0);
        RegisterStringProperty("Title", -1, "", 0);
    }
};

// Two parallel lists: entry i of each holds the same operation, in the engine's syntax and in
// Tcl's.
struct Script
{
    std::vector<std::string> ours;
    std::vector<std::string> tcl;
};

// the same work in both syntaxes: sp on float, vector and text properties, echo, lines with a module path,
// and unknown commands
Script MakeScript(int lines)
{
    Script script;
    char buffer[256];
    for (int i = 0; i < lines; i++)
    {
        // Runs from -40 up to 209.75 in quarter steps and repeats every 1000 lines: i = 8 gives
        // -38, i = 1000 gives -40 again.
        float value = static_cast<float>(i % 1000) * 0.25f - 40.0f;
        // Each eight lines hold two Scale writes, one Position, one Title, one echo, two writes by
        // path and one unknown command, so 100,000 lines are 12,500 such groups.
        switch (i % 8)
        {
        case 0:
        case 1:
            std::snprintf(buffer, sizeof(buffer), "sp Scale %.4f", value);
            script.ours.push_back(buffer);
            script.tcl.push_back(buffer);
            break;
        case 2:
            std::snprintf(buffer, sizeof(buffer), "sp Position %.3f %.3f %.3f", value, -value, value * 2);
            script.ours.push_back(buffer);
            script.tcl.push_back(buffer);
            break;
        case 3:
            // The one case where the texts differ: the engine's line quotes the title with
            // apostrophes, Tcl's with braces, which keep the spaces within one word. The buffer
            // can be reused because push_back has already copied it into a string.
            std::snprintf(buffer, sizeof(buffer), "sp Title 'title number %d'", i);
            script.ours.push_back(buffer);
            std::snprintf(buffer, sizeof(buffer), "sp Title {title number %d}", i);
            script.tcl.push_back(buffer);
            break;
        case 4:
            std::snprintf(buffer, sizeof(buffer), "echo line%d", i);
            script.ours.push_back(buffer);
            script.tcl.push_back(buffer);
            break;
        case 5:
        case 6:
            std::snprintf(buffer, sizeof(buffer), "Renderer/Screen/sp Scale %.2f", value);
            script.ours.push_back(buffer);
            script.tcl.push_back(buffer);
            break;
        default:
            std::snprintf(buffer, sizeof(buffer), "nosuchcommand %d 2 3", i);
            script.ours.push_back(buffer);
            script.tcl.push_back(buffer);
            break;
        }
    }
    return script;
}

// Client data of the Tcl commands. It owns nothing, and it must outlive the commands, which keep
// its address.
struct TclTargets
{
    cModule* current;
    cModule* screen;
};

// sp name value...: the same property writes as the engine's "sp"
int SetPropertyIn(cModule* module, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc < 2) return TCL_OK;
    cString name = Tcl_GetString(objv[1]);
    if (module->IsStringProperty(name))
    {
        // Only the first value word is stored; a line without one stores "0".
        module->SetStringProperty(name, objc > 2 ? Tcl_GetString(objv[2]) : "0");
        return TCL_OK;
    }
    // Word i goes to component i - 2, so the three numbers of a Position line fill components 0, 1
    // and 2.
    for (int i = 2; i < objc; i++)
    {
        double value = 0;
        // Text that is no number is stored as 0 and the command still succeeds.
        if (Tcl_GetDoubleFromObj(interp, objv[i], &value) != TCL_OK) value = 0;
        module->SetProperty(name, static_cast<float>(value), i - 2);
    }
    return TCL_OK;
}

int TclSp(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return SetPropertyIn(static_cast<TclTargets*>(data)->current, interp, objc, objv);
}

int TclScreenSp(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return SetPropertyIn(static_cast<TclTargets*>(data)->screen, interp, objc, objv);
}

int TclEcho(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[])
{
    Log(cString(objc > 1 ? Tcl_GetString(objv[1]) : "null"), 0);
    return TCL_OK;
}

// Tcl calls this for a command name it cannot find, with the original words moved up by one: for
// "nosuchcommand 7 2 3", objv[1] is "nosuchcommand".
int TclUnknown(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[])
{
    cModule* module = static_cast<TclTargets*>(data)->current;
    cString name = objc > 1 ? Tcl_GetString(objv[1]) : "";
    ::Log(cString("Command '") + name + "' is not available in module '" + module->GetName() + "' [" +
              module->GetType() + "].",
          2, "Interpreter", "INTERPRETER");
    // Success, so an unknown command is only logged and does not become a Tcl error.
    return TCL_OK;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    const int lines = 100000;
    const int rounds = 5;
    platform::SetConsoleEchoed(false);
    cConsole console; // silent: no echo, no editor link
    console.Init();
    SetLogSink(&console);

    BenchModule root("Game", "GAME", nullptr);
    cInterpreter* interpreter = new cInterpreter;
    interpreter->Attach(&root);
    BenchModule renderer("Renderer", "RENDERER", &root);
    BenchModule screen("Screen", "SCREEN", &renderer);
    interpreter->AddCommand(&root, 1, "quit");
    interpreter->AddCommand(&renderer, 1, "reset");

    Script script = MakeScript(lines);
    // Converted before the clock starts, so building the engine's strings is not timed.
    std::vector<cString> ours;
    for (const std::string& line : script.ours)
        ours.push_back(line.c_str());

    // Tcl wants this call before its other functions, so it precedes the creation of the
    // interpreter.
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* tcl = Tcl_CreateInterp();
    TclTargets targets{&root, &screen};
    Tcl_CreateObjCommand(tcl, "sp", TclSp, &targets, nullptr);
    // A slash has no special meaning to Tcl, so the whole path is simply one command name, bound
    // straight to the screen module.
    Tcl_CreateObjCommand(tcl, "Renderer/Screen/sp", TclScreenSp, &targets, nullptr);
    Tcl_CreateObjCommand(tcl, "echo", TclEcho, &targets, nullptr);
    Tcl_CreateObjCommand(tcl, "unknown", TclUnknown, &targets, nullptr);

    double bestOurs = 1e30;
    double bestTcl = 1e30;
    // The two sides take turns and each keeps its fastest round, which lessens the effect of other
    // load on the machine.
    for (int round = 0; round < rounds; round++)
    {
        // Issued before the clock starts, so it is not counted among the timed lines.
        interpreter->Execute(nullptr, "root");
        auto start = std::chrono::steady_clock::now();
        for (const cString& line : ours)
            interpreter->Execute(nullptr, line);
        double seconds = Seconds(start);
        bestOurs = seconds < bestOurs ? seconds : bestOurs;

        start = std::chrono::steady_clock::now();
        // The length -1 makes Tcl measure the string itself. Each line is handed over as plain
        // text, so it is parsed again in every round.
        for (const std::string& line : script.tcl)
            Tcl_EvalEx(tcl, line.c_str(), -1, 0);
        seconds = Seconds(start);
        bestTcl = seconds < bestTcl ? seconds : bestTcl;
    }
    // both ran the same writes: a cross-check that neither skipped its work
    std::printf("check: Scale %.4f, screen Scale %.2f, Title '%s'\n", root.GetProperty("Scale"),
                screen.GetProperty("Scale"), root.GetStringProperty("Title").CStr());

    // A best round of 0.05 s would give 2,000,000 lines per second. In the ratio printed below, a
    // value above 1 means the engine's interpreter was faster.
    double oursRate = lines / bestOurs;
    double tclRate = lines / bestTcl;
    std::printf("lines: %d, best of %d rounds\n", lines, rounds);
    std::printf("interpreter: %.0f lines/s\n", oursRate);
    std::printf("tcl 8.6:     %.0f lines/s\n", tclRate);
    std::printf("ratio (interpreter / tcl): %.2f\n", oursRate / tclRate);

    // The interpreter goes before the library is finalized, while the targets its commands point
    // to still exist.
    Tcl_DeleteInterp(tcl);
    Tcl_Finalize();
    // The tree is taken apart from the leaves while all its modules still exist: the screen leaves
    // the renderer before the renderer leaves the root. The interpreter is the only one on the
    // heap, so it alone is deleted by hand.
    root.RemoveChild(interpreter);
    screen.GetParent()->RemoveChild(&screen);
    root.RemoveChild(&renderer);
    delete interpreter;
    // The console is a local of main, so the log must let go of its address before main returns.
    SetLogSink(nullptr);
    return 0;
}
