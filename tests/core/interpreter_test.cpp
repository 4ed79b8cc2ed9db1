// Executing lines: module paths, the current module, command lookup by type, defaults and constants.
#include "scriptTree.h"

// A path in front of the command picks the module for that one line; afterwards the current module
// is what it was before. A bare move such as "enter Renderer" lasts.
TEST_F(ScriptTree, PathLinesRunThereAndRestoreTheCurrentModule)
{
    Run("root");
    // Screen has no children, so just the heading comes back.
    EXPECT_EQ(Run("Renderer/Screen/lm"), (Texts{"Submodules of current module:"}));
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    // A backslash separates path steps as a slash does. Each child prints as a blank, its name and
    // its type in brackets.
    EXPECT_EQ(Run("Renderer\\lm"), (Texts{"Submodules of current module:", " Screen[SCREEN]"}));
    Run("Renderer/enter Screen"); // a move inside a targeted line ends with the line
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    Run("enter Renderer");
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
    // "*" starts at the root wherever the current module is: Renderer is current here, yet the
    // root's children are listed.
    EXPECT_EQ(Run("*\\lm"),
              (Texts{"Submodules of current module:", " Interpreter[INTERPRETER]", " Renderer[RENDERER]"}));
    // ".." climbs from Renderer to the root, and the doubled slash counts as one separator. The
    // path ends in the childless Screen, hence one line.
    EXPECT_EQ(Run("../Renderer//Screen/lm").size(), 1u);
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
    // Leading blanks and tabs are skipped, and "exit" moves to the parent.
    Run("  \texit");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
}

// Until a line has run there is no current module. The first line sets the root even when, like
// "lm", it is no move itself.
TEST_F(ScriptTree, FirstLineMakesTheRootCurrent)
{
    EXPECT_EQ(interpreter->GetCurrentModule(), nullptr);
    Run("lm");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
}

// A path that leads nowhere logs one warning and its command does not run. A path without a
// command, or a line of blanks or commas, does nothing and logs nothing.
TEST_F(ScriptTree, PathFailuresAndEmptyLines)
{
    Run("root");
    EXPECT_EQ(Run("../lm"), (Texts{"Interpreter[INTERPRETER]: Warning: Parent module not found."}));
    EXPECT_EQ(Run("Renderer/Nothing/lm"),
              (Texts{"Interpreter[INTERPRETER]: Warning: Submodule 'Nothing' not found."}));
    EXPECT_TRUE(Run("Renderer/").empty());
    EXPECT_TRUE(Run("   ").empty());
    EXPECT_TRUE(Run("").empty());
    EXPECT_TRUE(Run(",,,").empty());
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
}

// When a module is given with the line, moves made by that line do not reach the interpreter's
// current module, and relative paths start at the given module.
TEST_F(ScriptTree, LinesForAGivenModuleLeaveTheCurrentModule)
{
    Run("root");
    renderer->Execute("enter Screen");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    screen->Execute("root");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    Run("enter Renderer");
    EXPECT_EQ(Run("lm", screen), (Texts{"Submodules of current module:"}));
    // Renderer is current, but ".." is taken from Screen, so the list is that of Screen's parent
    // and holds Screen.
    EXPECT_EQ(Run("../lm", screen), (Texts{"Submodules of current module:", " Screen[SCREEN]"}));
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
}

// Lookup compares the module's whole type first and then tries the system commands. The number
// given at registration is what the module receives when its command runs.
TEST_F(ScriptTree, CommandsAreFoundByTheExactTypeThenAmongTheSystem)
{
    // The signature holds the name and then the default arguments, here 1 and 2.
    interpreter->AddCommand(renderer, 4, "clear 1 2");
    // The name is taken for this type, so number 9 is dropped and "clear" goes on sending 4.
    interpreter->AddCommand(renderer, 9, "clear");
    interpreter->AddCommand(renderer, 5, "echo");
    EXPECT_EQ(Lines(),
              (Texts{"Interpreter[INTERPRETER]: Warning: Cannot add Command 'clear'. Name already exists."}));
    // A type counts as registered once it has a command of its own; being the type of an existing
    // module is not enough.
    EXPECT_TRUE(interpreter->IsTypeRegistered("RENDERER"));
    EXPECT_FALSE(interpreter->IsTypeRegistered("SCREEN"));

    // The one argument given replaces the first default and the second stays, which makes "7" and
    // "2".
    Run("Renderer/clear 7");
    EXPECT_EQ(renderer->received, std::vector<int>{4});
    EXPECT_EQ(renderer->texts, (std::vector<std::string>{"7", "2"}));
    // Commands are not inherited through the tree: Screen lies below Renderer but has another
    // type.
    EXPECT_EQ(Run("Renderer/Screen/clear"), (Texts{"Interpreter[INTERPRETER]: Warning: Command 'clear' is "
                                                   "not available in module 'Screen' [SCREEN]."}));
    // the type's own echo shadows the system command for that type only
    EXPECT_TRUE(Run("Renderer/echo hi").empty());
    EXPECT_EQ(renderer->received, (std::vector<int>{4, 5}));
    EXPECT_EQ(Run("Renderer/Screen/echo hi"), Texts{"hi"});
    // Command names are case sensitive.
    EXPECT_EQ(Run("Renderer/Clear"), (Texts{"Interpreter[INTERPRETER]: Warning: Command 'Clear' is not "
                                            "available in module 'Renderer' [RENDERER]."}));
}

// A constant gives a name a number for one module type. The argument still reads as its text,
// while its integer and float forms give the number.
TEST_F(ScriptTree, ConstantsApplyPerModuleType)
{
    class Recorder : public TestModule
    {
    public:
        Recorder(cModule* parentModule) : TestModule("GameWorld", "GAMEWORLD", parentModule) {}
        void OnCommand(cCommand* command) override
        {
            text = command->GetArgument(0)->GetString().CStr();
            integer = command->GetArgument(0)->GetInt();
            value = command->GetArgument(0)->GetFloat();
        }
        std::string text;
        // No check here expects -9, so a command that never arrived shows up as a wrong value.
        int integer = -9;
        float value = -9;
    };
    Recorder world(root);
    // This type starts with the other one's name, so a match on the prefix alone would wrongly
    // share its constants.
    TestModule other("Other", "GAMEWORLD2", root);
    interpreter->AddConstant(&world, 1, "fog_linear");
    interpreter->AddConstant(&world, 2, "fog_linear");
    EXPECT_EQ(
        Lines(),
        (Texts{"Interpreter[INTERPRETER]: Warning: Cannot add Constant 'fog_linear'. Name already exists."}));
    interpreter->AddCommand(&world, 3, "fog fog_linear");
    interpreter->AddCommand(&other, 3, "fog 0");
    Run("GameWorld/fog fog_linear");
    EXPECT_EQ(world.text, "fog_linear");
    EXPECT_EQ(world.integer, 1);
    EXPECT_EQ(world.value, 1.0f);
    Run("GameWorld/fog"); // the default is resolved too
    EXPECT_EQ(world.integer, 1);
    Run("Other/fog fog_linear");
    EXPECT_EQ(other.texts.back(), "fog_linear");
    // -1 is the answer for a constant the type does not have.
    EXPECT_EQ(interpreter->FindConstant(&other, "fog_linear"), -1);
    EXPECT_EQ(interpreter->FindConstant(&world, "fog_linear"), 1);
    // a constant's name can stand for a number in "sp"
    world.RegisterProperty("Mode", -1, 0.0f, 0);
    Run("GameWorld/sp Mode fog_linear");
    EXPECT_EQ(world.GetProperty("Mode"), 1.0f);
}

// True asks the caller to stop, with or without a path before "terminate". False does not mean
// success: an unknown command returns it too.
TEST_F(ScriptTree, TerminateIsTheOnlyTrueResult)
{
    EXPECT_TRUE(interpreter->Execute(nullptr, "terminate"));
    EXPECT_TRUE(interpreter->Execute(nullptr, "Renderer/terminate"));
    EXPECT_FALSE(interpreter->Execute(nullptr, "lm"));
    EXPECT_FALSE(interpreter->Execute(nullptr, "nothing"));
}

// Each line maps a character code in hexadecimal to a number, and GetChar gives 0 for a code that
// has no entry.
TEST_F(ScriptTree, CharCommandFillsTheTableInTheInterpreterOnly)
{
    Run("Interpreter/char 00E9 233");
    // The fraction is cut off, so 65.9 is stored as 65.
    Run("Interpreter/char 0041 65.9");
    Run("Interpreter/char 0041 66");  // a repeated code keeps its first value
    Run("Interpreter/char 00e8 232"); // stored, but lookups print upper case
    // Without arguments the signature's defaults apply; they are the source of the entry that maps
    // 0x20 to 32.
    Run("Interpreter/char");
    EXPECT_EQ(interpreter->GetChar(0xE9), 233);
    EXPECT_EQ(interpreter->GetChar(0x41), 65);
    EXPECT_EQ(interpreter->GetChar(0x42), 0);
    EXPECT_EQ(interpreter->GetChar(0xE8), 0);
    EXPECT_EQ(interpreter->GetChar(0x20), 32);
    EXPECT_EQ(Run("Renderer/char 0041 65"), (Texts{"Interpreter[INTERPRETER]: Warning: Command 'char' is not "
                                                   "available in module 'Renderer' [RENDERER]."}));
}

TEST_F(ScriptTree, StartUpLineAndSystemCommandClashes)
{
    // the interpreter's start-up line went through its own module log
    bool found = false;
    cConsole::cEntry entry;
    // Entries count from 1 up to and including GetSize. GetEntry is asked first, so the entry's
    // fields are read only after it succeeded.
    for (int n = 1; n <= console.GetSize() && !found; n++)
        found = console.GetEntry(n, entry) && std::string(entry.message.CStr()) == "Initialized." &&
                std::string(entry.name.CStr()) == "Interpreter" &&
                std::string(entry.type.CStr()) == "INTERPRETER" && entry.level == 0;
    EXPECT_TRUE(found);

    // Names clash on the first word alone, while the warning quotes the whole signature: "echo
    // again" collides with "echo".
    interpreter->AddSystemCommand(3, "echo again");
    interpreter->AddSystemCommand(2, "> elsewhere");
    EXPECT_EQ(
        Lines(),
        (Texts{
            "Interpreter[INTERPRETER]: Warning: Cannot add System Command 'echo again'. Name already exists.",
            "Interpreter[INTERPRETER]: Warning: Cannot add System Command '> elsewhere'. Name already "
            "exists."}));
    // the first registrations stay: echo still prints, ">" still enters
    EXPECT_EQ(Run("echo kept"), Texts{"kept"});
    Run("root");
    EXPECT_FALSE(interpreter->Execute(nullptr, "> Renderer"));
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
}

// The interpreter must not keep a pointer to a deleted module, neither as the current one nor as
// the one to restore after a path line.
TEST_F(ScriptTree, DeletedModulesAreNeitherCurrentNorPutBack)
{
    // a command that deletes another module, as a resource manager deletes a material
    class Deleter : public TestModule
    {
    public:
        Deleter(cModule* parentModule) : TestModule("Deleter", "DELETER", parentModule) {}
        void OnCommand(cCommand*) override
        {
            // This runs while the interpreter is still executing the line, so the module it would
            // return to can vanish under it.
            delete victim;
            victim = nullptr;
        }
        TestModule* victim = nullptr;
    };
    Deleter deleter(root);
    interpreter->AddCommand(&deleter, 0, "zap");
    // Children are listed in name order. The victim hangs below Screen and so does not appear
    // here.
    const Texts rootChildren{"Submodules of current module:", " Deleter[DELETER]",
                             " Interpreter[INTERPRETER]", " Renderer[RENDERER]"};

    // the current module itself goes between two lines: the next line runs in the root
    deleter.victim = new TestModule("Lamp", "LAMP", screen);
    Run("root");
    Run("enter Renderer");
    Run("enter Screen");
    Run("enter Lamp");
    delete deleter.victim;
    EXPECT_EQ(interpreter->GetCurrentModule(), nullptr);
    EXPECT_EQ(Run("lm"), rootChildren);

    // the module a line with a path would put back goes while the line runs
    deleter.victim = new TestModule("Lamp", "LAMP", screen);
    // The "lm" before made the root current again, so these steps start there.
    Run("enter Renderer");
    Run("enter Screen");
    Run("enter Lamp");
    // Three steps up lead from Lamp over Screen and Renderer to the root. Lamp is due to be put
    // back after the line, but "zap" deletes it, so the current module ends as null.
    EXPECT_EQ(Run("../../../Deleter/zap"), Texts{});
    EXPECT_EQ(interpreter->GetCurrentModule(), nullptr);
    EXPECT_EQ(Run("lm"), rootChildren);
}
