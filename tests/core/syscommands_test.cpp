// The system commands every module understands: moving through the tree, printing, listing, properties
// and running script files.
#include "scriptTree.h"

#include "core/cFileSystem.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

// Feeds command lines to the interpreter as text and compares the console lines that come back,
// then looks at the module tree to see what the command changed. The first tests use only modules
// in memory; ScriptFiles adds a scratch folder and a file system attached to the root, so that run
// commands can read scripts written by the test. Captured output gathers until Lines takes it, so
// a test that calls RunFile directly empties it first and reads it afterwards.
TEST_F(ScriptTree, ListCommandsInKeyOrder)
{
    interpreter->AddCommand(renderer, 1, "zoom 1");
    interpreter->AddCommand(renderer, 2, "clear");
    Run("root");
    // The path sends this one command to Renderer without moving there: the bare lc that follows
    // still lists the root, which has no commands, so only the heading appears.
    EXPECT_EQ(Run("Renderer/lc"), (Texts{"Commands of current module:", " clear", " zoom"}));
    EXPECT_EQ(Run("lc"), Texts{"Commands of current module:"});
    EXPECT_EQ(Run("lc RENDERER"), (Texts{"Commands of 'RENDERER':", " clear", " zoom"}));

    Texts system = Run("listcommands SYSTEM");
    EXPECT_EQ(system, (Texts{"Commands of 'SYSTEM':",
                             " <",
                             " >",
                             " echo",
                             " enter",
                             " exit",
                             " lc",
                             " listcommands",
                             " listmodules",
                             " listproperties",
                             " lm",
                             " lp",
                             " pp",
                             " printproperty",
                             " root",
                             " run",
                             " runifexists",
                             " setproperty",
                             " sp",
                             " terminate"}));

    Texts all = Run("lc all");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], "All commands:");
    // The heading has to go before the order check, since 'A' sorts after the blank that starts
    // each entry.
    all.erase(all.begin());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end())); // byte order of the keys
    // 19 system commands as listed above, one of the interpreter and the two added to the renderer
    // make 22.
    EXPECT_EQ(all.size(), 19u + 1u + 2u);
    EXPECT_EQ(all.front(), " INTERPRETER/char");
    auto at = [&](const char* line) { return std::find(all.begin(), all.end(), line) - all.begin(); };
    // In byte order '<' is 0x3C, '>' is 0x3E and 'e' is 0x65, so signs come before letters.
    EXPECT_LT(at(" SYSTEM/<"), at(" SYSTEM/>"));
    EXPECT_LT(at(" SYSTEM/>"), at(" SYSTEM/echo"));
    EXPECT_LT(at(" RENDERER/zoom"), at(" SYSTEM/<"));
}

TEST_F(ScriptTree, ListModulesAndMoving)
{
    Run("root");
    // The extra word changes nothing; the listing is still that of the current module.
    EXPECT_EQ(Run("lm anything"),
              (Texts{"Submodules of current module:", " Interpreter[INTERPRETER]", " Renderer[RENDERER]"}));
    EXPECT_EQ(Run("exit"), Texts{"Interpreter[INTERPRETER]: Warning: Cannot exit from root."});
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
    // A missing argument reaches the message as the word null, and the current module stays as it
    // was.
    EXPECT_EQ(Run("enter"), Texts{"Interpreter[INTERPRETER]: Warning: Submodule 'null' not found."});
    EXPECT_EQ(Run("> Renderer"), Texts{});
    EXPECT_EQ(Run("> Screen"), Texts{});
    EXPECT_EQ(interpreter->GetCurrentModule(), screen);
    EXPECT_EQ(Run("lm"), Texts{"Submodules of current module:"});
    Run("<");
    EXPECT_EQ(interpreter->GetCurrentModule(), renderer);
    Run("root");
    EXPECT_EQ(interpreter->GetCurrentModule(), root);
}

TEST_F(ScriptTree, EchoPrintsTheFirstWord)
{
    EXPECT_EQ(Run("echo"), Texts{"null"});
    EXPECT_EQ(Run("echo two words"), Texts{"two"});
    EXPECT_EQ(Run("echo 'two words'"), Texts{"two words"});
    // An empty quotation counts as no argument, so it prints the same as a bare echo.
    EXPECT_EQ(Run("echo ''"), Texts{"null"});
}

TEST_F(ScriptTree, PropertyCommands)
{
    screen->RegisterProperty("Size", -1, 2.5f, 0);
    screen->RegisterStringProperty("Title", -1, "", 0);
    screen->RegisterProperty("Live", 100, 0.0f, 0);
    // The registered start value is 0, yet printing gives -0.25: the value is read from this
    // member at the time of the command.
    screen->live = -0.25f;
    Run("root");
    EXPECT_EQ(Run("Renderer/Screen/pp Size"), Texts{"Size 2.5000000000"});
    // Printing an unknown property is silent, while setting one warns.
    EXPECT_EQ(Run("Renderer/Screen/pp Missing"), Texts{});
    EXPECT_EQ(Run("Renderer/Screen/pp Live"), Texts{"Live -0.2500000000"});

    Run("Renderer/Screen/sp Title 'a title with blanks'");
    EXPECT_STREQ(screen->GetStringProperty("Title").CStr(), "a title with blanks");
    // Size was registered with one value; setting three widens it to three components.
    Run("Renderer/Screen/sp Size 1 2 3");
    EXPECT_EQ(Run("Renderer/Screen/pp Size"), Texts{"Size 1.0000000000 2.0000000000 3.0000000000"});
    // With no value given, only the first component becomes 0. The others keep 2 and 3, as the
    // listing further down shows.
    Run("Renderer/Screen/sp Size");
    EXPECT_EQ(screen->GetProperty("Size", 0), 0.0f);
    // an empty quotation is a missing value; a text given none is the empty text, as saved empty texts are
    for (const char* line : {"Renderer/Screen/sp Title ''", "Renderer/Screen/sp Title"})
    {
        screen->SetStringProperty("Title", "x");
        Run(line);
        EXPECT_STREQ(screen->GetStringProperty("Title").CStr(), "") << line;
    }
    // A text that looks like a number must still be listed as the text 0, not as 0.0000000000.
    screen->SetStringProperty("Title", "0");
    // The warning comes once for each value, so two values give two equal lines.
    EXPECT_EQ(Run("Renderer/Screen/sp Missing 1 2"),
              (Texts{"Screen[SCREEN]: Warning: Cannot set property 'Missing'. Property not found.",
                     "Screen[SCREEN]: Warning: Cannot set property 'Missing'. Property not found."}));

    EXPECT_EQ(Run("Renderer/Screen/lp"),
              (Texts{"Properties of current module:", "Live -0.2500000000", "Name Screen",
                     "Size 0.0000000000 2.0000000000 3.0000000000", "Title 0"}));
    // Name is a property too: setting it renames the module, and its parent then finds it under
    // the new name.
    Run("Renderer/Screen/sp Name Light");
    EXPECT_STREQ(screen->GetName().CStr(), "Light");
    EXPECT_EQ(renderer->FindChild("Light"), screen);
}

namespace
{

// a working folder holding Data/, as the program expects beside itself
class ScriptFiles : public ScriptTree
{
protected:
    // The base goes first because the file system is attached to its root. The last call drops
    // whatever was logged so far, so tests start with no output.
    void SetUp() override
    {
        ScriptTree::SetUp();
        fileSystem = new cFileSystem;
        fileSystem->Attach(root);
        Lines();
    }
    // Reverse order of SetUp: the module leaves the tree before it is deleted, while the root
    // still exists.
    void TearDown() override
    {
        root->RemoveChild(fileSystem);
        delete fileSystem;
        ScriptTree::TearDown();
    }
    // The name includes the extension, which the run command adds by itself. Binary mode keeps the
    // \r\n line ends exactly as written.
    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream out(folder.Path() / "Data" / name, std::ios::binary);
        out << content;
    }

    ScratchFolder folder{"interp_scripts_", {"Data"}};
    cFileSystem* fileSystem = nullptr;
};

} // namespace

TEST_F(ScriptFiles, TerminateEndsOnlyItsOwnFile)
{
    // The third echo must not appear, but the outer file goes on with its own next line.
    Write("inner.vsc", "echo one\r\necho two\r\nterminate\r\necho three");
    Write("outer.vsc", "run inner\r\necho after");
    EXPECT_EQ(Run("run outer"), (Texts{"one", "two", "after"}));
}

TEST_F(ScriptFiles, MissingFiles)
{
    EXPECT_EQ(Run("runifexists nothing"), Texts{});
    EXPECT_EQ(Run("run nothing"), Texts{"Interpreter[INTERPRETER]: Warning: File 'nothing.vsc' not found."});
}

TEST_F(ScriptFiles, NestingStopsAtEightFiles)
{
    // Nine files are written so that chain9 exists: the eighth file's run command is refused for
    // depth, not for a missing file.
    for (int i = 1; i <= 9; i++)
        Write("chain" + std::to_string(i) + ".vsc",
              "echo " + std::to_string(i) + "\r\nrun chain" + std::to_string(i + 1));
    Texts lines = Run("run chain1");
    EXPECT_EQ(
        lines,
        (Texts{"1", "2", "3", "4", "5", "6", "7", "8",
               "Interpreter[INTERPRETER]: Warning: Cannot run 'chain9'. Maximum file depth exceeded."}));
    // The depth must be back at 0 after the refusal, or later runs would have fewer levels left.
    EXPECT_EQ(interpreter->GetRunDepth(), 0);
    Write("single.vsc", "echo single");
    EXPECT_EQ(Run("run single"), Texts{"single"});
}

TEST_F(ScriptFiles, MovesInsideAFileFollowItsRules)
{
    // The tabs before the second command must be skipped. Screen has no submodules, so lm prints
    // just its heading.
    Write("move.vsc", "enter Renderer\r\n\t\tenter Screen\r\nlm");
    Run("root");
    EXPECT_EQ(Run("run move"), Texts{"Submodules of current module:"});
    EXPECT_EQ(interpreter->GetCurrentModule(),
              screen); // a file run without a module shares the current module
    Run("root");
    renderer->RunFile("move2"); // missing
    Write("local.vsc", "enter Screen\r\nlm");
    // Discards the warning about the missing file, so the next check sees only what local.vsc
    // prints.
    Lines();
    renderer->RunFile("local");
    EXPECT_EQ(Lines(), Texts{"Submodules of current module:"});
    EXPECT_EQ(interpreter->GetCurrentModule(), root); // a file run for a module restores it
}

TEST_F(ScriptFiles, ASavedTreeRunsBackFromItsFile)
{
    auto build = [](cModule* top, std::vector<TestModule*>& made)
    {
        // Rose hangs below Bed, so the saved text has to cover nested modules.
        made.push_back(new TestModule("Bed", "X", top));
        made.push_back(new TestModule("Rose", "X", made[0]));
        for (TestModule* module : made)
        {
            module->RegisterProperty("Position", -1, 0.0f, 0);
            module->RegisterStringProperty("Kind", -1, "", 2);
        }
    };
    TestModule from("From", "X", root);
    TestModule into("Into", "X", root);
    std::vector<TestModule*> first, second;
    build(&from, first);
    build(&into, second);
    // Only the first tree is changed; the second keeps its defaults until the file is run into it.
    first[0]->SetStringProperty("Kind", "raised bed");
    first[1]->SetProperty("Position", 0.1f, 0);
    first[1]->SetProperty("Position", -3.0f, 2);
    std::string saved = from.SaveScript("", true).CStr();
    Write("saved.vsc", saved);
    Lines();
    into.RunFile("saved");
    EXPECT_EQ(Lines(), Texts{});
    // Equal text from both trees shows that the values, such as 0.1 and -3 in components 0 and 2,
    // survived the round trip.
    EXPECT_EQ(std::string(into.SaveScript("", true).CStr()), saved);
    // Walking backwards deletes Rose before its parent Bed, and all of them before the two local
    // tops go out of scope.
    for (auto* list : {&second, &first})
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            delete *it;
}
