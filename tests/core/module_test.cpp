// The module tree: unique names among siblings, renaming, lookups, paths and group memberships.
#include "scriptTree.h"

#include "core/cGroup.h"

// A clash counts the number at the end of the name upwards, or adds 1 where there is none. Leading
// zeros keep the width, so Bee07 becomes Bee08, while Bee99 grows to Bee100.
TEST_F(ScriptTree, AttachNumbersClashingNames)
{
    TestModule flower("Flower", "FLOWER", root);
    TestModule second("Flower", "FLOWER", root);
    TestModule bee("Bee07", "BEE", root);
    TestModule bee2("Bee07", "BEE", root);
    TestModule bee99("Bee99", "BEE", root);
    TestModule bee100("Bee99", "BEE", root);
    EXPECT_STREQ(second.GetName().CStr(), "Flower1");
    EXPECT_STREQ(bee2.GetName().CStr(), "Bee08");
    EXPECT_STREQ(bee100.GetName().CStr(), "Bee100");
    EXPECT_EQ(root->FindChild("Flower1"), &second);
    // FindChild takes whole names; the start of a name finds nothing.
    EXPECT_EQ(root->FindChild("Flow"), nullptr);
    EXPECT_EQ(second.GetParent(), root);
}

// The new names reverse the old order: Mid goes to the front, Zulu follows it and Alpha moves to
// the end. A rename has to move the module within its parent's list.
TEST_F(ScriptTree, RenamingKeepsTheChildListSortedAndFindable)
{
    TestModule a("Alpha", "X", root);
    TestModule m("Mid", "X", root);
    TestModule z("Zulu", "X", root);
    m.SetName("Aardvark");
    z.SetName("Beta");
    a.SetName("Zebra");
    // A module does not clash with itself; otherwise this call would yield Aardvark1.
    m.SetName("Aardvark"); // its own name stays as it is
    EXPECT_STREQ(m.GetName().CStr(), "Aardvark");
    for (const char* name : {"Aardvark", "Beta", "Zebra", "Renderer", "Interpreter"})
        EXPECT_NE(root->FindChild(name), nullptr) << name;
    // The strict comparison also shows that no two siblings share a name.
    for (int i = 1; i < root->GetChildCount(); i++)
        EXPECT_LT(std::string(root->GetChild(i - 1)->GetName().CStr()),
                  std::string(root->GetChild(i)->GetName().CStr()));
    // Alpha already took this name, so a rename is numbered just as an attach is.
    z.SetName("Zebra");
    EXPECT_STREQ(z.GetName().CStr(), "Zebra1");
}

// FindInTree wants the whole name at any depth, and the prefix search returns the first match of
// its walk. Both look below the module they are called on.
TEST_F(ScriptTree, LookupsAndPaths)
{
    TestModule flowers("Flowers", "X", root);
    TestModule rose("Rose", "FLOWER", &flowers);
    TestModule flox("Flox", "FLOWER", screen);
    EXPECT_EQ(root->FindInTree("Rose"), &rose);
    EXPECT_EQ(root->FindInTree("Nothing"), nullptr);
    // depth first in name order: Flowers comes before Renderer/Screen/Flox
    EXPECT_EQ(root->FindInTreeByPrefix("Flo"), &flowers);
    // Started at Renderer, the search does not see Flowers, which is the root's child.
    EXPECT_EQ(renderer->FindInTreeByPrefix("Flo"), &flox);
    // The module's name must begin with the text searched for; Flowers being the start of this
    // longer text is no match.
    EXPECT_EQ(root->FindInTreeByPrefix("FlowersAndMore"), nullptr);
    EXPECT_TRUE(root->IsAncestorOf(&rose));
    EXPECT_FALSE(root->IsAncestorOf(root));
    EXPECT_FALSE(flowers.IsAncestorOf(screen));
    // With null the path begins at the root and includes it. With an ancestor given it begins just
    // below that one.
    EXPECT_STREQ(screen->GetPath(nullptr, "/").CStr(), "Game/Renderer/Screen");
    EXPECT_STREQ(screen->GetPath(renderer, "/").CStr(), "Screen");
    EXPECT_STREQ(screen->GetPath(root, "\\").CStr(), "Renderer\\Screen");
    EXPECT_STREQ(root->GetPath(nullptr, "/").CStr(), "Game");
    // With true a module's own children come next; with false they are left out. The step does not
    // climb: Rose has no child and no later sibling, and gets null although Interpreter follows
    // Flowers in the root.
    EXPECT_EQ(screen->NextChild(true), &flox);
    EXPECT_EQ(screen->NextChild(false), nullptr);
    EXPECT_EQ(rose.NextChild(true), nullptr);
}

// Joining makes the group if needed, and joining again returns the same group without a second
// entry. Leaving a group that was never joined changes nothing.
TEST_F(ScriptTree, GroupsJoinOnceAndLeaveByIdentity)
{
    TestModule light("Light", "LIGHT", root);
    cGroup* group = light.JoinGroup("Lights");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(light.JoinGroup("Lights"), group);
    EXPECT_EQ(group->GetMembers().GetCount(), 1);
    EXPECT_EQ(interpreter->GetGroup("Lights"), group);
    EXPECT_TRUE(light.IsInGroup("Lights"));
    light.LeaveGroup("Nothing");
    EXPECT_TRUE(light.IsInGroup("Lights"));
    // by the group itself: the answer the name gives
    cGroup* other = interpreter->GetGroup("Others");
    light.JoinGroup("Apples"); // one more membership, sorting before
    EXPECT_TRUE(light.IsInGroup(group));
    EXPECT_FALSE(light.IsInGroup(other));
    // The cast picks the overload that takes a group, since a bare null could stand for a name as
    // well.
    EXPECT_FALSE(light.IsInGroup(static_cast<const cGroup*>(nullptr)));

    // renamed while in the group: the group still finds it under its new name and loses it on leaving
    light.SetName("Lamp");
    // The group keeps members by name, so a rename has to reach its list too, or neither this
    // lookup nor the leave below would find the module.
    EXPECT_EQ(group->GetMembers().Find("Lamp"), &light);
    light.LeaveGroup("Lights");
    EXPECT_EQ(group->GetMembers().GetCount(), 0);
    EXPECT_FALSE(light.IsInGroup("Lights"));
    EXPECT_FALSE(light.IsInGroup(group));
}

// Both modules may be called Light because their parents differ, but names within a group are
// unique too. Joining therefore renames b. Light1 is taken by a sibling in Screen, so it becomes
// Light2, and both Screen and the group must find it under that name.
TEST_F(ScriptTree, JoiningAGroupWithANamesakeKeepsEveryListInStep)
{
    TestModule a("Light", "LIGHT", renderer);
    TestModule b("Light", "LIGHT", screen);
    TestModule b1("Light1", "LIGHT", screen); // the group's number is taken among b's siblings too
    a.JoinGroup("Lights");
    cGroup* group = b.JoinGroup("Lights");
    EXPECT_STREQ(a.GetName().CStr(), "Light");
    EXPECT_STREQ(b.GetName().CStr(), "Light2");
    EXPECT_EQ(screen->FindChild("Light2"), &b);
    EXPECT_EQ(screen->FindChild("Light1"), &b1);
    EXPECT_EQ(group->GetMembers().Find("Light2"), &b);
    EXPECT_EQ(group->GetMembers().Find("Light"), &a);
}

// The destructor takes a module out of every group it joined. The groups themselves stay, so the
// pointer can still be read after the block.
TEST_F(ScriptTree, DeletedMembersLeaveTheirGroups)
{
    cGroup* group = nullptr;
    {
        TestModule bee("Bee", "BEE", root);
        group = bee.JoinGroup("Bugs");
        bee.JoinGroup("Helpers");
    }
    EXPECT_EQ(group->GetMembers().GetCount(), 0);
    EXPECT_EQ(interpreter->GetGroup("Helpers")->GetMembers().GetCount(), 0);
}

// The module outlives the groups here. If it kept its membership, its destructor would later try
// to leave a group that no longer exists.
TEST_F(ScriptTree, ClearingTheInterpreterReleasesMemberships)
{
    TestModule bee("Bee", "BEE", root);
    bee.JoinGroup("Bugs");
    interpreter->Clear();
    EXPECT_FALSE(bee.IsInGroup("Bugs"));
}

namespace
{
// Final, so no class can derive from it; a comparison with the exact type then gives the same
// answer as dynamic_cast.
class LeafModule final : public TestModule
{
public:
    using TestModule::TestModule;
};
} // namespace

TEST_F(ScriptTree, ExactCastMatchesOnlyTheFinalClassItself)
{
    LeafModule leaf("Leaf", "LEAF", root);
    TestModule other("Other", "OTHER", root);
    // Covers the class itself, its base, an unrelated module and null, for which both casts give
    // null.
    cModule* modules[] = {&leaf, &other, root, nullptr};
    for (cModule* module : modules)
        EXPECT_EQ(ExactCast<LeafModule>(module), dynamic_cast<LeafModule*>(module));
    EXPECT_EQ(ExactCast<LeafModule>(&leaf), &leaf);
}

// The count tells a holder of the child list whether the list has changed since it was read. It
// covers the module's direct children: attaching, renaming and removing. Groups, properties and
// deeper levels leave it alone.
TEST_F(ScriptTree, TheChildListsChangeCountMovesWhenTheListDoes)
{
    TestModule a("Alpha", "X", root);
    // Compares for a difference only, so one change may raise the count by more than one. The
    // steps below build on each other, so their order matters.
    auto moved = [&](auto change)
    {
        uint32_t before = a.GetChildListChanges();
        change();
        return a.GetChildListChanges() != before;
    };
    TestModule* child = nullptr;
    TestModule* grandchild = nullptr;
    EXPECT_TRUE(moved([&] { child = new TestModule("Mid", "X", &a); })) << "attached";
    // The first child still has the name Mid, so this one becomes Mid1; the last step finds it by
    // that name to delete it.
    EXPECT_TRUE(moved([&] { new TestModule("Mid", "X", &a); })) << "attached under a clashing name";
    EXPECT_TRUE(moved([&] { child->SetName("Zulu"); })) << "renamed";
    // Setting the "Name" property is a second way to rename and must move the count like SetName.
    EXPECT_TRUE(moved([&] { child->SetStringProperty("Name", "Beta"); })) << "renamed by its property";
    EXPECT_FALSE(moved([&] { grandchild = new TestModule("Leaf", "X", child); })) << "a grandchild";
    EXPECT_FALSE(moved([&] { grandchild->SetName("Twig"); })) << "a grandchild renamed";
    EXPECT_FALSE(moved([&] { child->JoinGroup("Bugs"); })) << "a group joined";
    EXPECT_FALSE(moved([&] { child->RegisterProperty("Size", -1, 1.0f, 0); })) << "a property";
    EXPECT_FALSE(moved([&] { a.SortByPriority(); })) << "the key order sorted";
    EXPECT_TRUE(moved(
        [&]
        {
            delete grandchild;
            delete child;
        }))
        << "removed";
    EXPECT_TRUE(moved([&] { delete static_cast<TestModule*>(a.FindChild("Mid1")); })) << "the other removed";
    EXPECT_EQ(a.GetChildCount(), 0);
}

// The lookup object outlives a Clear and must notice it. Get then returns the interpreter's new,
// empty group, and a member that joins again shows up in it.
TEST_F(ScriptTree, AGroupLookupFindsItsGroupAgainAfterAClear)
{
    TestModule bee("Bee", "BEE", root);
    cGroupLookup bugs("Bugs");
    EXPECT_EQ(bugs.Get(), interpreter->GetGroup("Bugs")); // made on first use
    bee.JoinGroup("Bugs");
    EXPECT_EQ(bugs.Get()->GetMembers().GetCount(), 1);
    interpreter->Clear(); // the groups are gone: a kept one would be read after its end
    EXPECT_EQ(bugs.Get()->GetMembers().GetCount(), 0);
    bee.JoinGroup("Bugs");
    EXPECT_EQ(bugs.Get(), interpreter->GetGroup("Bugs"));
    EXPECT_EQ(bugs.Get()->GetMembers().Find("Bee"), &bee);
}
