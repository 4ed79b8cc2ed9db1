// Sorted named lists: binary search, unique renaming, removal and the key order.
#include "base/cNamedList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Test member with a name, a key and an optional death counter. The counter belongs to the test
// and must outlive the object, because the destructor writes through the pointer.
struct cNamed : cSearchable
{
    explicit cNamed(const char* n, int k = 0, int* deaths = nullptr) : deaths(deaths)
    {
        SetName(n);
        SetKey(k);
    }
    ~cNamed() override
    {
        if (deaths) ++*deaths;
    }
    int* deaths;
};

std::string Names(const cNamedList& list)
{
    std::string s;
    for (int i = 0; i < list.GetCount(); i++)
        s += std::string(i ? " " : "") + list[i]->GetName().CStr();
    return s;
}
} // namespace

TEST(NamedList, SearchGivesMatchOrInsertionIndex)
{
    cNamedList list;
    // An empty list answers -1, not insertion index 0, so the result can't be used as an index
    // without a check.
    EXPECT_EQ(list.Search("a"), -1);
    cNamed b("b"), d("d");
    list.AddUnique(&d);
    list.AddUnique(&b);
    EXPECT_EQ(Names(list), "b d");
    struct
    {
        const char* name;
        int index;
    } cases[] = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", 1}, {"e", 2}, {"", 0}};
    // A result alone does not tell a match from a gap: "a" and "b" both give 0, "c" and "d" both
    // give 1. "e" gives 2, the count, which is where it would be appended.
    for (const auto& c : cases)
        EXPECT_EQ(list.Search(c.name), c.index) << c.name;
}

TEST(NamedList, SearchOrderIsUnsignedBytes)
{
    cNamedList list;
    // 0xe9 is 233 as an unsigned byte and so sorts after 'z', which is 122. Compared as signed
    // char it would be -23 and come first.
    cNamed high("\xe9t\xe9"), low("zebra");
    list.AddUnique(&high);
    list.AddUnique(&low);
    EXPECT_EQ(list[0], &low);
}

TEST(NamedList, FindNeedsTheWholeName)
{
    cNamedList list;
    cNamed light("Light");
    list.AddUnique(&light);
    EXPECT_EQ(list.Find("Light"), &light);
    EXPECT_EQ(list.Find("Lig"), nullptr);
    EXPECT_EQ(list.Find("Light2"), nullptr);

    // names that share their first bytes, the empty name and high bytes, in a list the search halves often
    const char* names[] = {"", "Bee", "Bee1", "Bee10", "Bee2", "Light2", "bee", "\xe9t\xe9", "\xe9t\xe9s"};
    std::vector<std::unique_ptr<cNamed>> members;
    for (const char* name : names)
    {
        members.push_back(std::make_unique<cNamed>(name));
        list.AddUnique(members.back().get());
    }
    EXPECT_EQ(list.Find("Light"), &light);
    for (const auto& member : members)
    {
        // by string and by text alike
        EXPECT_EQ(list.Find(member->GetName()), member.get()) << member->GetName().CStr();
        EXPECT_EQ(list.Find(member->GetName().CStr()), member.get()) << member->GetName().CStr();
    }
    // Near misses around the stored names: Be is a prefix of Bee, Bee0 falls between Bee and Bee1,
    // and \xff sorts behind the last member, where an insertion index equals the count.
    for (const char* absent : {"Be", "Bee0", "Bee3", "A", "Lights", "\xe9", "\xe9t\xe8", "\xff"})
    {
        EXPECT_EQ(list.Find(absent), nullptr) << absent;
        EXPECT_EQ(list.Find(cString(absent)), nullptr) << absent;
    }
    EXPECT_EQ(list.Find(static_cast<const char*>(nullptr)), members[0].get()); // no text is the empty name
}

// A clash raises the digits at the end of the name by one and keeps their width, so 07 becomes 08;
// a carry out of the first digit lengthens the name, and a name without digits gets a 1. The minus
// sign is plain text, hence Bee-4. The long run of nines exceeds a signed 64-bit integer, so the
// digits can't pass through one.
TEST(NamedList, ClashingNamesRaiseTheirTrailingNumber)
{
    struct
    {
        const char* taken;
        const char* becomes;
        // clang-format off
    } cases[] = {{"Bee", "Bee1"},   {"Bee1", "Bee2"},   {"Bee07", "Bee08"}, {"Bee09", "Bee10"},
                 {"Bee9", "Bee10"}, {"Bee99", "Bee100"}, {"007", "008"},     {"", "1"},
                 {"Bee-3", "Bee-4"}, {"Bee0099", "Bee0100"}, {"Bee99999999999999999999", "Bee100000000000000000000"}};
    // clang-format on
    for (const auto& c : cases)
    {
        cNamedList list;
        cNamed first(c.taken), second(c.taken);
        list.AddUnique(&first);
        list.AddUnique(&second);
        EXPECT_STREQ(second.GetName().CStr(), c.becomes) << c.taken;
        EXPECT_EQ(list.GetCount(), 2);
    }
}

TEST(NamedList, RenamingRepeatsUntilFree)
{
    cNamedList list;
    cNamed bee("Bee"), bee1("Bee1"), bee2("Bee2"), fresh("Bee");
    list.AddUnique(&bee);
    list.AddUnique(&bee1);
    list.AddUnique(&bee2);
    list.AddUnique(&fresh);
    EXPECT_STREQ(fresh.GetName().CStr(), "Bee3");

    cNamedList lights;
    cNamed light("Light"), light1("Light1"), next("Light");
    lights.AddUnique(&light);
    lights.AddUnique(&light1);
    lights.AddUnique(&next);
    EXPECT_EQ(Names(lights), "Light Light1 Light2");
    EXPECT_EQ(lights[2], &next);
}

TEST(NamedList, ManyDuplicatesGetTheNamesTheOneByOneWalkGives)
{
    // twenty thousand of one name, as a language file of copied ids holds: each costs about what the
    // second did, and the names are those of the walk from Id through Id1, Id2 ...
    const int kCopies = 20000;
    std::vector<std::unique_ptr<cNamed>> copies;
    cNamedList list;
    for (int i = 0; i < kCopies; i++)
    {
        copies.push_back(std::make_unique<cNamed>("Id"));
        list.AddUnique(copies.back().get());
    }
    ASSERT_EQ(list.GetCount(), kCopies);
    EXPECT_STREQ(copies[0]->GetName().CStr(), "Id");
    for (int i = 1; i < kCopies; i++)
        ASSERT_EQ(std::string(copies[i]->GetName().CStr()), "Id" + std::to_string(i));

    // what the walk meets on its way still counts: a name taken by hand is stepped over, a name set free is
    // given again, and each starting name walks its own chain
    cNamedList small;
    // Added in the order bee, second, byHand, third: second becomes Bee1, byHand already holds
    // Bee2, and third steps over it to Bee3.
    cNamed bee("Bee"), second("Bee"), byHand("Bee2"), third("Bee"), freed("Bee"), again("Bee"),
        other("Bee07"), next("Bee07");
    for (cNamed* n : {&bee, &second, &byHand, &third})
        small.AddUnique(n);
    EXPECT_EQ(Names(small), "Bee Bee1 Bee2 Bee3");
    // Removing second frees Bee1, so freed gets that name; the next Bee has to pass Bee1, Bee2 and
    // Bee3 and lands on Bee4. A shortcut that remembers how far the walk came must step back when
    // a name in the chain is freed.
    small.Remove(&second);
    small.AddUnique(&freed);
    EXPECT_STREQ(freed.GetName().CStr(), "Bee1");
    small.AddUnique(&again);
    EXPECT_STREQ(again.GetName().CStr(), "Bee4");
    small.AddUnique(&other);
    small.AddUnique(&next);
    EXPECT_STREQ(next.GetName().CStr(), "Bee08");
    // Emptying the list frees Bee as well, so fresh keeps its plain name and does not continue the
    // former numbering.
    small.RemoveAll();
    cNamed fresh("Bee");
    small.AddUnique(&fresh);
    EXPECT_STREQ(fresh.GetName().CStr(), "Bee");
}

TEST(NamedList, RenamingDoesNotCallSetName)
{
    struct cWatched : cNamed
    {
        using cNamed::cNamed;
        // Counts calls that arrive through the virtual function. The call in the cNamed
        // constructor is not among them, because this override is not yet in effect while the base
        // is being built.
        void SetName(const cString& n) override
        {
            calls++;
            cNamed::SetName(n);
        }
        int calls = 0;
    };
    cNamedList list;
    cNamed taken("Bee");
    cWatched clash("Bee");
    clash.calls = 0;
    list.AddUnique(&taken);
    list.AddUnique(&clash);
    EXPECT_STREQ(clash.GetName().CStr(), "Bee1");
    EXPECT_EQ(clash.calls, 0);
}

TEST(NamedList, RemoveTakesOnlyThatObject)
{
    cNamedList list;
    cNamed inList("Same"), stranger("Same");
    list.AddUnique(&inList);
    list.EnableKeyOrder();
    // stranger was never added, so it still shares the name Same. Removal must compare addresses;
    // a match by name would take inList out of both orders.
    list.Remove(&stranger);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetKeyOrderCount(), 1);
    list.Remove(&inList);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetKeyOrderCount(), 0);
}

TEST(NamedList, RemoveByName)
{
    cNamedList list;
    cNamed a("a"), b("b");
    list.AddUnique(&a);
    list.AddUnique(&b);
    list.EnableKeyOrder();
    // Neither name is present, yet both have insertion places: "c" at 2, past the end, and "" at
    // 0, where a stands. The name has to be compared before anything is removed.
    list.RemoveByName("c");
    list.RemoveByName("");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetKeyOrderCount(), 2);
    list.RemoveByName("a");
    EXPECT_EQ(Names(list), "b");
    EXPECT_EQ(list.GetKeyOrderCount(), 1);
}

TEST(NamedList, KeyOrderIsLargestFirst)
{
    cNamedList list;
    cNamed low("a", 1), mid("b", 5), high("c", 9);
    list.AddUnique(&mid);
    list.AddUnique(&low);
    EXPECT_FALSE(list.IsKeyOrderOn());
    EXPECT_EQ(list.GetByKeyOrder(0), &mid);
    // A member added once the key order has been used is placed by its key: 9, 5, 1.
    list.AddUnique(&high);
    EXPECT_EQ(list.GetByKeyOrder(0), &high);
    EXPECT_EQ(list.GetByKeyOrder(2), &low);

    // a key change is seen only after SortByKey
    low.SetKey(20);
    EXPECT_EQ(list.GetByKeyOrder(0), &high);
    list.SortByKey();
    EXPECT_EQ(list.GetByKeyOrder(0), &low);
}

TEST(NamedList, DeleteAllDestroysAndKeepsKeyOrderOn)
{
    int deaths = 0;
    cNamedList list;
    list.AddUnique(NEW cNamed("x", 0, &deaths));
    list.AddUnique(NEW cNamed("y", 0, &deaths));
    list.EnableKeyOrder();
    // DeleteAll destroys the objects as well as emptying both orders, so it suits members made
    // with NEW and not those on the stack.
    list.DeleteAll();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetKeyOrderCount(), 0);
    EXPECT_TRUE(list.IsKeyOrderOn());
    cNamed z("z", 3);
    list.AddUnique(&z);
    EXPECT_EQ(list.GetByKeyOrder(0), &z);
}

TEST(NamedList, IdentityMembershipKeepsEqualNamesSideBySide)
{
    cNamedList list;
    cNamed first("Twin"), second("Twin"), other("Alpha"), absent("Twin");
    EXPECT_EQ(list.InsertByName(&first), 0);
    EXPECT_EQ(list.InsertByName(&other), 0);
    EXPECT_EQ(list.InsertByName(&second), 2); // after the equal name
    EXPECT_EQ(Names(list), "Alpha Twin Twin");
    EXPECT_EQ(second.GetName(), "Twin");
    EXPECT_EQ(list.IndexOf(&first), 1);
    EXPECT_EQ(list.IndexOf(&second), 2);
    EXPECT_FALSE(list.Contains(&absent));
    int at = 7;
    EXPECT_FALSE(list.RemoveIdentical(&absent, &at));
    EXPECT_EQ(at, -1);
    EXPECT_TRUE(list.RemoveIdentical(&first, &at));
    EXPECT_EQ(at, 1);
    EXPECT_EQ(list[1], &second);

    // renamed behind the list's back and out of order, the element is still removed
    other.SetName("Zulu");
    // The list now reads Zulu, Twin, so a binary search for Zulu looks behind Twin and misses
    // index 0. Removal must still find the object by its address.
    EXPECT_TRUE(list.RemoveIdentical(&other, &at));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(Names(list), "Twin");
}
