// The module save format: property lines, child blocks, save priorities, and that a saved script run
// into a fresh tree saves the same bytes again.
#include "scriptTree.h"

#include "core/cGroup.h"
#include "tests/support/SavedScript.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace
{

// a scene-node-like module with a text, a float and a vector property
class Node : public TestModule
{
public:
    // Gives each node the same three properties and defaults, so two trees built alike differ only
    // in what is set afterwards. The last argument is the save priority: Material with 1 is
    // written ahead of the two with 0.
    Node(const char* nodeName, cModule* parentModule) : TestModule(nodeName, "NODE", parentModule)
    {
        RegisterStringProperty("Material", -1, "", 1);
        RegisterProperty("Position", -1, 0.0f, 0);
        RegisterProperty("Scale", -1, 1.0f, 0);
    }
};

} // namespace

TEST_F(ScriptTree, SaveScriptBytes)
{
    TestModule top("Top", "X", root);
    top.RegisterProperty("Position", -1, 1.0f, 0);
    top.SetProperty("Position", 0.5f, 1);
    top.SetProperty("Position", -2.0f, 2);
    top.RegisterStringProperty("Material", -1, "SYSTEM/lighted", 1);
    // Declared after top so that it is destroyed first, while the parent it removes itself from
    // still exists.
    TestModule child("Screen", "SCREEN", &top);
    child.RegisterProperty("Size", -1, 2.0f, 0);
    child.SetProperty("Size", 3.0f, 1);
    // Numbers carry ten decimals. The child's opening line stands at its parent's level, while its
    // properties and its closing line are one tab deeper.
    EXPECT_EQ(std::string(top.SaveScript("", true).CStr()),
              "sp \"Material\" \"SYSTEM/lighted\"\r\n"
              "sp \"Position\" 1.0000000000 0.5000000000 -2.0000000000\r\n"
              "\r\n"
              "> \"Screen\"\r\n"
              "\tsp \"Size\" 2.0000000000 3.0000000000\r\n"
              "\t<\r\n"
              "\r\n");
    // SaveProperties includes Name, which SaveScript leaves out, and writes no children. Name and
    // Position share priority 0 and follow in name order.
    EXPECT_EQ(std::string(top.SaveProperties().CStr()),
              "sp \"Material\" \"SYSTEM/lighted\"\r\n"
              "sp \"Name\" \"Top\"\r\n"
              "sp \"Position\" 1.0000000000 0.5000000000 -2.0000000000\r\n");
    // The first argument is put before each line; false leaves the child block out.
    EXPECT_EQ(std::string(top.SaveScript("\t", false).CStr()),
              "\tsp \"Material\" \"SYSTEM/lighted\"\r\n"
              "\tsp \"Position\" 1.0000000000 0.5000000000 -2.0000000000\r\n");
}

TEST_F(ScriptTree, SaveOrderFollowsTheExchangeSort)
{
    // the first letters of the saved property names
    auto Order = [](const cString& text)
    {
        std::string lines = text.CStr(), order;
        // The searched text is four characters long, so at + 4 is the first letter of the
        // property's name.
        for (size_t at = lines.find("sp \""); at != std::string::npos; at = lines.find("sp \"", at + 1))
            order += lines[at + 4];
        return order;
    };
    // Higher priorities come first, but equal ones can change places, because the sort swaps
    // entries over a distance. With 0, 0, 5 the C is exchanged with A, giving CBA rather than CAB.
    // With 0, 5, 5 first B and A swap, then C and A, giving BCA.
    struct Case
    {
        int a, b, c;
        const char* order;
    } cases[] = {{0, 0, 0, "ABC"}, {0, 0, 5, "CBA"}, {0, 5, 5, "BCA"}};
    for (const Case& c : cases)
    {
        TestModule module("M", "X");
        module.RegisterProperty("A", -1, 0, c.a);
        module.RegisterProperty("B", -1, 0, c.b);
        module.RegisterProperty("C", -1, 0, c.c);
        std::string order = Order(module.SaveScript("", false));
        EXPECT_EQ(order, c.order);
    }

    // registered after the first save: appended to the save order, which is then sorted again as it
    // stands, not rebuilt from name order
    struct Late
    {
        int b;
        const char* order;
    } late[] = {{0, "ACB"}, {5, "BCA"}};
    for (const Late& c : late)
    {
        TestModule module("M", "X");
        module.RegisterProperty("A", -1, 0, 0);
        module.RegisterProperty("C", -1, 0, 0);
        // This save fixes the order as A, C. B is then appended as A, C, B: with priority 0 it
        // stays there, with 5 it swaps with A and gives BCA. An order rebuilt from the names would
        // give ABC and BAC instead.
        module.SaveScript("", false);
        module.RegisterProperty("B", -1, 0, c.b);
        std::string order = Order(module.SaveScript("", false));
        EXPECT_EQ(order, c.order) << c.b;
    }
}

TEST_F(ScriptTree, WhatIsLeftOutOfASave)
{
    TestModule top("Top", "X", root);
    EXPECT_STREQ(top.SaveScript("", true).CStr(), ""); // only "Name"
    EXPECT_STREQ(top.SaveProperties().CStr(), "sp \"Name\" \"Top\"\r\n");
    top.RegisterProperty("Live", 100, 0.0f, 0);
    // Would show up as a value in the save if the lock did not keep the property out.
    top.live = 0.1f;
    top.LockProperty("Live");
    top.updates = 0;
    EXPECT_STREQ(top.SaveScript("", true).CStr(), "");
    EXPECT_EQ(top.updates, 2); // "Name" and the locked property are still updated
    top.SaveProperties();
    EXPECT_EQ(top.updates, 4);

    TestModule a("A", "X", &top);
    a.RegisterProperty("V", -1, 0.1f, 0);
    // Camera, particles, helper and hidden must all be missing from the save below. They need no
    // properties to prove it, since a saved child writes its opening and closing lines even when
    // it has nothing else.
    TestModule camera("Camera", "CAMERA", &top);
    // Nothing excludes this one by itself; it disappears along with its parent.
    TestModule cameraChild("Deep", "X", &camera);
    TestModule particles("P", "PARTICLEHOLDER", &top);
    TestModule helper("Helper", "X", &top);
    helper.JoinGroup("Helpers");
    TestModule hidden("Hidden", "X", &top);
    hidden.DisableSave();
    TestModule b("B", "X", &top);
    b.RegisterProperty("V", -1, 2.7f, 0);
    EXPECT_STREQ(hidden.SaveScript("", true).CStr(), "");
    // Ten decimals show the nearest float rather than the number typed: 0.1f is written as
    // 0.1000000015. A block brings an empty line before and after it, so two stand between A and
    // B.
    EXPECT_EQ(std::string(top.SaveScript("", true).CStr()),
              "\r\n> \"A\"\r\n\tsp \"V\" 0.1000000015\r\n\t<\r\n\r\n"
              "\r\n> \"B\"\r\n\tsp \"V\" 2.7000000477\r\n\t<\r\n\r\n");
}

TEST_F(ScriptTree, SaveRunSaveGivesTheSameBytes)
{
    auto build = [](cModule* top)
    {
        Node* world = new Node("World", top);
        Node* bee = new Node("Bee07", world);
        Node* wing = new Node("Wing", bee);
        Node* flower = new Node("Flower", world);
        return std::vector<Node*>{world, bee, wing, flower};
    };
    auto destroy = [](std::vector<Node*>& nodes)
    {
        // The list holds parents before their children. Going backwards deletes Wing before Bee07
        // and World last, so each destructor still finds the parent it removes itself from.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            delete *it;
    };
    TestModule first("First", "X", root);
    std::vector<Node*> nodes = build(&first);
    nodes[0]->SetProperty("Scale", 0.1f);
    // The space and the comma must come back as part of one quoted text, not split it.
    nodes[1]->SetStringProperty("Material", "Bees/striped wing, glossy");
    nodes[1]->SetProperty("Position", 1.0f, 0);
    nodes[1]->SetProperty("Position", -2.5f, 1);
    // Ten decimals leave this as 0.0000001000, just enough to read back and print the same again.
    // Much smaller values would be written as zeros.
    nodes[1]->SetProperty("Position", 1e-7f, 2);
    nodes[2]->SetProperty("Scale", -0.0f);
    nodes[2]->SetProperty("Position", 123456.789f, 2);
    nodes[3]->SetStringProperty("Material", "SYSTEM/lighted");
    nodes[3]->SetProperty("Scale", 3.4e38f);
    std::string saved = first.SaveScript("", true).CStr();

    // Same names and defaults as the first tree but none of its changes, so matching bytes can
    // only come from running the script.
    TestModule second("Second", "X", root);
    std::vector<Node*> fresh = build(&second);
    Lines();
    RunSaved(interpreter, &second, saved);
    EXPECT_EQ(Lines(), Texts{});
    EXPECT_EQ(std::string(second.SaveScript("", true).CStr()), saved);
    EXPECT_STREQ(fresh[1]->GetStringProperty("Material").CStr(), "Bees/striped wing, glossy");
    // Both trees must go before first and second do, as the World nodes remove themselves from
    // those two.
    destroy(fresh);
    destroy(nodes);
}

TEST_F(ScriptTree, QuotesAndLineEndsNeverReachASavedLine)
{
    TestModule top("Top", "X", root);
    top.RegisterStringProperty("Player", -1, "", 0);
    // The apostrophe, the three double quotes and the line feed are dropped, while both carriage
    // returns stay. However many characters go, one save logs one line.
    top.SetStringProperty("Player", "O'Brien \"the bee\"\r\"\r\nroot");
    Lines();
    std::string saved = top.SaveScript("", false).CStr();
    EXPECT_EQ(saved, "sp \"Player\" \"OBrien the bee\r\rroot\"\r\n");
    EXPECT_EQ(Lines().size(), 1u);
    // Overwritten first, so that the text checked next must come from the saved script.
    top.SetStringProperty("Player", "x");
    RunSaved(interpreter, &top, saved);
    EXPECT_STREQ(top.GetStringProperty("Player").CStr(), "OBrien the bee\r\rroot");
    EXPECT_STREQ(top.SaveProperties().CStr(),
                 "sp \"Name\" \"Top\"\r\nsp \"Player\" \"OBrien the bee\r\rroot\"\r\n");

    // an empty text is saved as one and reads back as one, whatever text the module is built with
    top.SetStringProperty("Player", "");
    saved = top.SaveScript("", false).CStr();
    EXPECT_EQ(saved, "sp \"Player\" \"\"\r\n");
    top.SetStringProperty("Player", "built in");
    RunSaved(interpreter, &top, saved);
    EXPECT_STREQ(top.GetStringProperty("Player").CStr(), "");

    // a lone line feed would end the saved line too: it is left out, and nothing else runs
    top.SetStringProperty("Player", "two\nlines");
    Lines();
    saved = top.SaveScript("", false).CStr();
    EXPECT_EQ(saved, "sp \"Player\" \"twolines\"\r\n");
    EXPECT_EQ(Lines().size(), 1u);
    top.SetStringProperty("Player", "x");
    RunSaved(interpreter, &top, saved);
    EXPECT_STREQ(top.GetStringProperty("Player").CStr(), "twolines");
}

TEST_F(ScriptTree, ValuesASavedLineCannotHoldAreReplacedOrLeftOutWithAWarning)
{
    TestModule top("Top", "X", root);
    top.RegisterProperty("V", -1, 0.0f, 0);
    struct Case
    {
        float value;
        const char* saved;
        float readBack;
    } cases[] = {
        {INFINITY, "340282346638528859811704183484516925440.0000000000", FLT_MAX},
        {-INFINITY, "-340282346638528859811704183484516925440.0000000000", -FLT_MAX},
        {NAN, "0.0000000000", 0.0f},
    };
    // Infinities are saved as the largest finite float of the same sign and NaN as 0, so each line
    // holds a plain number that reads back to the value listed.
    for (const Case& c : cases)
    {
        top.SetProperty("V", c.value, 0);
        std::string saved = top.SaveScript("", false).CStr();
        EXPECT_EQ(saved, std::string("sp \"V\" ") + c.saved + "\r\n");
        top.SetProperty("V", 1.0f, 0);
        RunSaved(interpreter, &top, saved);
        EXPECT_EQ(top.GetProperty("V", 0), c.readBack) << c.saved;
    }
    top.SetProperty("V", 1.0f, 0);

    // a text of nothing but quotes saves empty, and says so as other dropped quotes do
    top.RegisterStringProperty("Player", -1, "", 0);
    top.SetStringProperty("Player", "\"'\"");
    Lines();
    // V comes before Player although both have priority 0: Player was registered after the first
    // save and was therefore appended to the existing order.
    EXPECT_STREQ(top.SaveScript("", false).CStr(), "sp \"V\" 1.0000000000\r\nsp \"Player\" \"\"\r\n");
    Texts lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot save the quotes or line ends of"), std::string::npos) << lines[0];
    // Emptied so that the next save has no quotes to warn about and its one line is the nameless
    // child's.
    top.SetStringProperty("Player", "");

    // a child without a name would be entered as "null" on reading back, its lines running in the parent
    TestModule nameless("", "X", &top);
    // A 7 that would overwrite the parent's own V of 1 if these lines ran there.
    nameless.RegisterProperty("V", -1, 7.0f, 0);
    TestModule kept("Kept", "X", &top);
    // Only the nameless child is skipped; its sibling is still written, as an empty block.
    EXPECT_EQ(std::string(top.SaveScript("", true).CStr()),
              "sp \"V\" 1.0000000000\r\nsp \"Player\" \"\"\r\n\r\n> \"Kept\"\r\n\t<\r\n\r\n");
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot save a child without a name."), std::string::npos) << lines[0];
}
