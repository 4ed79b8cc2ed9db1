// Properties: registration, the owner's update and commit hooks, locks, and the failure lines.
#include "scriptTree.h"

#include <algorithm>

// Drives named properties of the fixture's screen module by registering, reading, writing and
// locking them, then checks the values together with the lines they log. For ids such as 50, 100
// and 101 a read first runs the owner's UpdateProperty, and a write ends in CommitProperty unless
// the property is locked; the negative ids used here run neither. TestModule counts both hooks,
// and Lines() empties the log as it returns it, so a call to it also serves to drop earlier lines.
TEST_F(ScriptTree, FloatPropertyReadsAndGrows)
{
    screen->RegisterProperty("Scale", -1, 1.5f, 0);
    EXPECT_EQ(screen->GetProperty("Scale", 0), 1.5f);
    // Index 2 lies past the one registered value: the read gives 0 and, as the empty log at the
    // end shows, warns of nothing.
    EXPECT_EQ(screen->GetProperty("Scale", 2), 0.0f);
    screen->SetProperty("Scale", 7.0f, 2);
    cProperty* property = screen->FindProperty("Scale");
    ASSERT_NE(property, nullptr);
    // Writing index 2 stretches the list from one value to three, indexes 0 to 2.
    EXPECT_EQ(property->GetCount(), 3);
    EXPECT_EQ(property->GetValue(1), 0.0f); // a value skipped over reads as 0
    EXPECT_EQ(property->GetValue(2), 7.0f);
    EXPECT_EQ(property->GetVector().z, 7.0f);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ScriptTree, DuplicateRegistrationKeepsTheFirst)
{
    screen->RegisterProperty("Size", -1, 2.0f, 0);
    // Differs from the first call in kind, value and last argument, so the checks below would
    // notice if any part of it got through: the property stays a float of 2 with key 0, not 5.
    screen->RegisterStringProperty("Size", -1, "text", 5);
    EXPECT_EQ(Lines(),
              Texts{"Screen[SCREEN]: Warning: Cannot register property 'Size'. Name already exists."});
    EXPECT_FALSE(screen->IsStringProperty("Size"));
    EXPECT_EQ(screen->GetProperty("Size"), 2.0f);
    EXPECT_EQ(screen->FindProperty("Size")->key, 0);
}

TEST_F(ScriptTree, NameReadsAndRenamesWithSiblings)
{
    // Attached to root, which makes it a sibling of renderer. As a local it removes itself from
    // root before TearDown deletes root.
    TestModule flower("Flower", "FLOWER", root);
    EXPECT_STREQ(screen->GetStringProperty("Name").CStr(), "Screen");
    // Writing this property renames the module. "Flower" is taken under root, so renderer becomes
    // "Flower1", and root must find it by the new name and no longer by the old one.
    renderer->SetStringProperty("Name", "Flower");
    EXPECT_STREQ(renderer->GetName().CStr(), "Flower1");
    EXPECT_EQ(root->FindChild("Flower1"), renderer);
    EXPECT_EQ(root->FindChild("Renderer"), nullptr);
    EXPECT_EQ(root->FindChild("Flower"), &flower);
}

TEST_F(ScriptTree, HooksRunByIdAndLock)
{
    // Id 100 ties the property to the live field: the update copies live into value 0, the commit
    // copies value 0 back.
    screen->RegisterProperty("Live", 100, 0.0f, 0);
    screen->RegisterProperty("Plain", -5, 0.0f, 0);
    screen->live = 4.0f;
    screen->updates = screen->commits = 0;

    EXPECT_EQ(screen->GetProperty("Live"), 4.0f);
    // A write commits without updating first, so updates still holds the 1 from the read above.
    screen->SetProperty("Live", 9.0f);
    EXPECT_EQ(screen->live, 9.0f);
    EXPECT_EQ(screen->updates, 1);
    EXPECT_EQ(screen->commits, 1);

    screen->GetProperty("Plain");
    screen->SetProperty("Plain", 3.0f);
    EXPECT_EQ(screen->updates, 1);
    EXPECT_EQ(screen->commits, 1);
    EXPECT_EQ(screen->GetProperty("Plain"), 3.0f);

    screen->LockProperty("Live");
    // The 11 does not last: without a commit live stays 9, and the next read copies that 9 over
    // it.
    screen->SetProperty("Live", 11.0f);
    EXPECT_EQ(screen->commits, 1); // stored, not committed
    EXPECT_EQ(screen->live, 9.0f);
    EXPECT_EQ(screen->GetProperty("Live"), 9.0f); // the update still runs and refreshes the value
    EXPECT_EQ(screen->updates, 2);
    EXPECT_EQ(screen->GetProperty(cString("Live")), 9.0f); // by string as by text
    EXPECT_EQ(screen->updates, 3);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ScriptTree, FailuresAreLoggedWithNeutralResults)
{
    screen->RegisterProperty("Size", -1, 2.0f, 0);
    screen->RegisterStringProperty("Title", -1, "t", 0);
    screen->RegisterProperty("Odd", 50, 0.0f, 0); // an id the module's hooks pass to the base
    Lines();
    EXPECT_EQ(screen->GetProperty("Missing"), 0.0f);
    screen->SetProperty("Missing", 1.0f);
    // Size exists but holds a float; the string calls report it as not found instead of turning 2
    // into text.
    EXPECT_STREQ(screen->GetStringProperty("Size").CStr(), "");
    screen->SetStringProperty("Size", "x");
    // The opposite mismatch is quiet: of the eight calls here, this is the one with no line in the
    // list below.
    EXPECT_EQ(screen->GetProperty("Title", 0), 0.0f);
    screen->LockProperty("Missing");
    screen->GetProperty("Odd");
    screen->SetProperty("Odd", 1.0f);
    EXPECT_EQ(Lines(), (Texts{
                           "Screen[SCREEN]: Warning: Cannot get property 'Missing'. Property not found.",
                           "Screen[SCREEN]: Warning: Cannot set property 'Missing'. Property not found.",
                           "Screen[SCREEN]: Warning: Cannot get string property 'Size'. Property not found.",
                           "Screen[SCREEN]: Warning: Cannot set string property 'Size'. Property not found.",
                           "Screen[SCREEN]: Warning: Cannot lock property 'Missing'. Property not found.",
                           "Screen[SCREEN]: Warning: Cannot update property 'Odd'. Update not implemented.",
                           "Screen[SCREEN]: Warning: Cannot commit property 'Odd'. Commit not implemented.",
                       }));
}

TEST_F(ScriptTree, ATextComparedInPlaceReadsAsTheStringPropertyWould)
{
    screen->RegisterStringProperty("Kind", 101, "menu", 0); // an id the hooks count and leave alone
    screen->RegisterStringProperty("Blank", -1, "", 0);
    screen->RegisterProperty("Size", -1, 2.0f, 0);
    Lines();
    struct Case
    {
        const char* property;
        const char* text;
        bool equal;
    };
    const Case cases[] = {
        {"Kind", "menu", true}, {"Kind", "men", false},  {"Kind", "menus", false},
        {"Kind", "", false},    {"Blank", "", true},     {"Blank", "x", false},
        {"Missing", "", true},  {"Missing", "x", false}, // what an empty result would compare
        {"Size", "2", false},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, because the GetStringProperty call at the end of the loop runs the
        // same hook.
        screen->updates = 0;
        EXPECT_EQ(screen->StringPropertyIs(c.property, c.text), c.equal) << c.property << " " << c.text;
        // the owner's hook runs for it as for the copy
        EXPECT_EQ(screen->updates, std::string(c.property) == "Kind" ? 1 : 0) << c.property;
        EXPECT_EQ(screen->GetStringProperty(c.property) == c.text, c.equal) << c.property << " " << c.text;
    }
    std::vector<std::string> logged = Lines();
    // Two cases name Missing and each looks it up twice, through StringPropertyIs and
    // GetStringProperty, which makes four lines. Size has one case and so two lines.
    EXPECT_EQ(
        std::count(logged.begin(), logged.end(),
                   "Screen[SCREEN]: Warning: Cannot get string property 'Missing'. Property not found."),
        4);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "Screen[SCREEN]: Warning: Cannot get string property 'Size'. Property not found."),
              2);
}
