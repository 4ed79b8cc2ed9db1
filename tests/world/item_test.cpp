// Shop items: the item's properties and command, the catalogue, loading a definition with its first item
// state and its parts, the click reaction, buying and upgrading against the player's money, and upgrade
// chains, also those that come back on themselves.
#include "ItemFixture.h"

#include "core/cGroup.h"
#include "core/cProperty.h"
#include "world/ceMouseDetectorSphere.h"

#include <cmath>

TEST_F(ItemTest, PropertiesKeepTheirIdsAndTheSavedValuesReadAsTheyAreKept)
{
    ceItem* item = Item("faucet_w1");
    ASSERT_NE(item, nullptr);
    // Reading the log also empties it, so the check further down sees only what the property
    // changes wrote, not what loading the item wrote.
    Logged();
    EXPECT_EQ(item->FindProperty("NameText")->GetId(), 28);
    EXPECT_EQ(item->FindProperty("Save_ClockTime")->GetId(), 42);
    for (int i = 0; i < item->GetProperties().GetCount(); i++)
        EXPECT_NE(static_cast<cProperty*>(item->GetProperties()[i])->GetId(), 41);

    // A flag is kept as a bool: 0.5 is not zero, so it becomes true and reads back as 1, not as
    // 0.5.
    item->SetProperty("Save_BeesCreated", 0.5f);
    EXPECT_TRUE(item->beesCreated);
    EXPECT_FLOAT_EQ(item->GetProperty("Save_BeesCreated"), 1.0f);
    item->SetProperty("Save_BeesCreated", 0);
    EXPECT_FLOAT_EQ(item->GetProperty("Save_BeesCreated"), 0.0f);
    // The seed count is a whole number and drops the fraction: 3.9 becomes 3.
    item->SetProperty("Save_Seeds", 3.9f);
    EXPECT_EQ(item->seeds, 3);
    EXPECT_STREQ(item->GetStringProperty("Save_WorkerBeeID").CStr(), "");
    // A name that belongs to no bee leaves the pointer null, and does so without a log message.
    item->SetStringProperty("Save_WorkerBeeID", "nobody");
    EXPECT_EQ(item->workerBee, nullptr);
    EXPECT_TRUE(Logged().empty());

    // a timer past the reversed part of a training restores no training
    item->SetProperty("Save_SpecTimer", 9);
    EXPECT_FLOAT_EQ(item->specTimer, 9);
    EXPECT_FALSE(item->GetItemModel()->IsAnimationPlaying());

    // The item is listed among the items but is no physics body itself. The loop below looks for
    // both in the physics world: the item must be absent, its detector present.
    EXPECT_FALSE(item->IsInGroup("PhysicsEntities"));
    EXPECT_TRUE(item->IsInGroup("Items"));
    cPhysicsWorld* physics = world->GetPhysicsWorld();
    bool detectorFound = false;
    for (int i = 0; i < physics->GetBodyCount(); i++)
    {
        EXPECT_NE(physics->GetBody(i), static_cast<cPhysicsEntity*>(item));
        detectorFound = detectorFound || physics->GetBody(i) == item->GetDetector();
    }
    EXPECT_TRUE(detectorFound); // clicks reach the item through it
}

TEST_F(ItemTest, TheModelLoadsOnlyWhileTheDefinitionRuns)
{
    ceItem* item = Item("faucet_w1");
    cAnimatedObject* model = item->GetItemModel();
    ASSERT_NE(model->FindNode("ref_point"), nullptr);
    Logged();
    EXPECT_EQ(item->GetReferenceNode(), model->FindNode("ref_point"));
    // The node count from before is the measure: setting Model on an item that has finished
    // loading must neither swap nor empty the model it shows.
    int nodes = model->GetNodeCount();
    item->SetStringProperty("Model", "items/other");
    EXPECT_EQ(model->GetNodeCount(), nodes);
    EXPECT_NE(model->FindNode("ref_point"), nullptr);
    EXPECT_TRUE(Logged().empty()); // nothing was even looked for

    // "0" names no animation
    ceItem* plain = Item("noanim");
    Logged();
    plain->PlayClassSound();
    EXPECT_FALSE(plain->GetItemModel()->IsAnimationPlaying());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ItemTest, SetMaterialPutsAMaterialOnTheWholeModelOrOnOneSlot)
{
    ceItem* item = Item("faucet_w1");
    cModel* mesh = Mesh(item->GetItemModel());
    ASSERT_NE(mesh, nullptr);
    // The command takes the slot first and the material second. A named slot changes alone, so the
    // body keeps its material here; the star below reaches both slots.
    item->Execute("SetMaterial shadow SYSTEM/blended");
    EXPECT_STREQ(mesh->GetSlotMaterialName(mesh->FindSlot("shadow")).CStr(), "SYSTEM/blended");
    EXPECT_STRNE(mesh->GetSlotMaterialName(mesh->FindSlot("body")).CStr(), "SYSTEM/blended");
    item->Execute("SetMaterial * SYSTEM/lighted");
    EXPECT_STREQ(mesh->GetSlotMaterialName(mesh->FindSlot("body")).CStr(), "SYSTEM/lighted");
    EXPECT_STREQ(mesh->GetSlotMaterialName(mesh->FindSlot("shadow")).CStr(), "SYSTEM/lighted");

    ceItem* bare = new ceItem; // never initialised: no model to take it
    bare->Execute("SetMaterial * SYSTEM/lighted");
    EXPECT_EQ(bare->GetItemModel(), nullptr);
    // This item was never given to the world, so the test has to delete it itself.
    delete bare;
}

TEST_F(ItemTest, CatalogueObjectsHoldTheDefinitionAndNothingElse)
{
    const cNamedList& catalogue = game->GetItemCatalogue();
    ASSERT_EQ(catalogue.GetCount(), int(Definitions().size()));
    // The list does not give entries back as items, so the pointer goes to cModule first, and
    // dynamic_cast then checks that the entry really is a ceItem.
    ceItem* entry = dynamic_cast<ceItem*>(static_cast<cModule*>(catalogue.Find("shop_b")));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetDefinitionName().CStr(), "shop_b");
    EXPECT_STREQ(entry->GetStringProperty("Upgrade").CStr(), "shop_c");
    EXPECT_FLOAT_EQ(entry->GetProperty("Price"), 30);
    EXPECT_EQ(entry->GetItemModel(), nullptr);
    EXPECT_FALSE(entry->IsInGroup("Items"));
    // the catalogue gave no item a state: the profile holds its default unlocks alone
    cProfile fresh;
    // A second profile that no item has touched gives the number of default unlocks to compare
    // with, so the test needs no fixed count.
    fresh.Load("profile2");
    EXPECT_EQ(profile->GetItemCount(), fresh.GetItemCount());
}

TEST_F(ItemTest, TheFirstLoadSetsTheItemStateByPriceAndLock)
{
    struct Case
    {
        const char* name;
        int before;
        int after;
    };
    const Case cases[] = {
        {"faucet_w1", cProfile::kLocked, cProfile::kOwned},  // free
        {"faucet_w1", cProfile::kBuyable, cProfile::kOwned}, // free and unlocked
        {"faucet_w1", cProfile::kSuperseded, cProfile::kSuperseded},
        {"shop_a", cProfile::kLocked, cProfile::kBuyable}, // priced
        {"shop_a", cProfile::kSuperseded, cProfile::kSuperseded},
        {"free_locked", cProfile::kLocked, cProfile::kLocked}, // locked: left as it is
        {"free_locked", cProfile::kBuyable, cProfile::kBuyable},
    };
    for (const Case& c : cases)
    {
        // The state has to be in the profile before the item is made, because loading the
        // definition is what turns "before" into "after".
        profile->SetItemState(c.name, c.before);
        ceItem* item = Item(c.name);
        EXPECT_EQ(profile->GetItemState(c.name), c.after) << c.name << " from " << c.before;
        cModel* mesh = Mesh(item->GetItemModel());
        ASSERT_NE(mesh, nullptr);
        // The look follows the numeric order of the states: below kOwned the body and the shadow
        // take the two blended materials, from kOwned on neither does.
        bool notOwned = c.after < cProfile::kOwned;
        EXPECT_EQ(mesh->GetSlotMaterialName(mesh->FindSlot("body")) == "SYSTEM/yblendednotexture", notOwned)
            << c.name;
        EXPECT_EQ(mesh->GetSlotMaterialName(mesh->FindSlot("shadow")) == "SYSTEM/blended", notOwned)
            << c.name;
        EXPECT_FALSE(item->IsFrozen());
        world->DespawnBody(item);
    }

    // the locked item is withdrawn by its frames
    ceItem* locked = Item("free_locked");
    // The last case left free_locked buyable, and a free buyable item is bought by its next frame.
    // It is locked again before any frame runs.
    profile->SetItemState("free_locked", cProfile::kLocked);
    Frames(locked, 1);
    EXPECT_TRUE(locked->IsFrozen());
    Frames(locked, 1); // the detector follows in the next frame
    EXPECT_FALSE(locked->GetDetector()->Collides());
}

TEST_F(ItemTest, PartsAreMadeOnceAndReloadingTurnsNoSeedTwice)
{
    ceItem* box = Item("seedbox");
    ASSERT_NE(box->GetDetector(), nullptr);
    // The parts are placed from the world position of the reference node: the detector at its
    // height, the coin 100 lower in z, the last seed 2.5 lower in x.
    cVector3 ref = box->GetReferenceNode()->GetWorldPosition();
    EXPECT_FLOAT_EQ(box->GetDetector()->GetRadius(), 6);
    EXPECT_NEAR(box->GetDetector()->GetPosition().z, ref.z, 1e-4f);
    EXPECT_NEAR(box->GetPriceCoin()->GetPosition().z, ref.z - 100, 1e-4f);
    EXPECT_FALSE(box->GetDetector()->IsSaveEnabled());
    cAnimatedObject* last = box->GetSeedModel(14);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->GetPosition().x, ref.x - 2.5f, 1e-4f);
    cMatrix4 turned = last->GetLocalMatrix();
    cMatrix4 rest = box->GetSeedModel(9)->GetLocalMatrix();
    // Seed 9 is the unturned one to compare with. Seed 14 is turned by 45 degrees, so its first
    // element is 0.707 times that of seed 9; a second turn on reloading would bring it to about 0.
    EXPECT_NEAR(turned.m[0], std::cos(3.1415927f / 4) * rest.m[0], 1e-5f);
    EXPECT_TRUE(box->GetSeedModel(0)->IsFrozen());

    int children = world->GetChildCount();
    cAnimatedObject* coin = box->GetPriceCoin();
    // Clearing the loaded mark and loading the same definition again repeats the whole load on an
    // item that already has its parts. They must be kept, not made anew.
    box->SetLoaded(false);
    box->Load("seedbox");
    EXPECT_EQ(world->GetChildCount(), children); // no second detector
    EXPECT_EQ(box->GetPriceCoin(), coin);
    EXPECT_EQ(box->GetSeedModel(14), last);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(last->GetLocalMatrix().m[i], turned.m[i], 1e-5f) << i;
    std::string saved = box->SaveScript("\t", true).CStr();
    EXPECT_EQ(saved.find(">"), std::string::npos) << saved; // no part is saved
}

TEST_F(ItemTest, AClickWhileTheModelAnimatesDoesNothing)
{
    ceItem* item = Item("faucet_w1");
    cAnimatedObject* model = item->GetItemModel();
    item->PlayClassSound();
    ASSERT_TRUE(model->IsAnimationPlaying());
    Frames(item, 20); // 0.2 s of the 0.5 s animation
    // The time reached so far shows whether the second call restarts the animation, which would
    // set it back to the start.
    float time = model->GetAnimationTime();
    EXPECT_GT(time, 0.1f);
    item->PlayClassSound();
    EXPECT_FLOAT_EQ(model->GetAnimationTime(), time); // not restarted
    // 40 more frames make 0.6 s in all, past the end of the 0.5 s animation, after which the item
    // reacts again.
    Frames(item, 40);
    EXPECT_FALSE(model->IsAnimationPlaying());
    item->PlayClassSound();
    EXPECT_TRUE(model->IsAnimationPlaying());
}

TEST_F(ItemTest, BuyingTakesThePriceOnlyInShopModeAndWhenTheMoneySuffices)
{
    ceItem* item = Item("shop_a");
    ASSERT_EQ(profile->GetItemState("shop_a"), cProfile::kBuyable);
    profile->SetProperty("TotalMoney", 50);

    // Outside shop mode the frame still uses up the click. If it stayed pending, the item would be
    // bought as soon as the shop opened.
    Shop(false);
    item->GetDetector()->SetClicked();
    Frames(item, 1);
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kBuyable); // cleared, nothing bought
    EXPECT_FALSE(item->GetDetector()->ConsumeClick());

    Shop(true);
    // The price is 50, so 49.5 falls short by half a unit and must not be rounded up. A refused
    // purchase leaves the money untouched.
    profile->SetProperty("TotalMoney", 49.5f);
    item->GetDetector()->SetClicked();
    Frames(item, 1);
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kBuyable);
    EXPECT_FLOAT_EQ(profile->GetProperty("TotalMoney"), 49.5f);

    // Money equal to the price is enough, and the purchase leaves exactly 0.
    profile->SetProperty("TotalMoney", 50);
    item->GetDetector()->SetClicked();
    Frames(item, 1);
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kOwned);
    EXPECT_FLOAT_EQ(profile->GetProperty("TotalMoney"), 0);
    // Three clicks were made but only one event is there: the two refused ones reported nothing.
    ASSERT_EQ(level->tutorialEvents.GetCount(), 1);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "GUI_CLICKTOBUY");
    cModel* mesh = Mesh(item->GetItemModel()); // reloaded as owned
    ASSERT_NE(mesh, nullptr);
    EXPECT_STRNE(mesh->GetSlotMaterialName(mesh->FindSlot("body")).CStr(), "SYSTEM/yblendednotexture");
    EXPECT_TRUE(item->IsLoaded());
}

TEST_F(ItemTest, AFreeItemUnlockedByTheLevelIsBoughtOnTheNextFrame)
{
    ceItem* item = Item("free_locked");
    // The locked item freezes in this frame, yet its later frames must still notice the unlocking,
    // or it would never come back.
    Frames(item, 1);
    EXPECT_EQ(profile->GetItemState("free_locked"), cProfile::kLocked);
    EXPECT_TRUE(item->IsFrozen());
    level->Execute("unlockitem free_locked");
    EXPECT_EQ(profile->GetItemState("free_locked"), cProfile::kBuyable);
    // The 7 is there to show that a free purchase takes nothing.
    profile->SetProperty("TotalMoney", 7);
    Frames(item, 1); // no click, no shop
    EXPECT_EQ(profile->GetItemState("free_locked"), cProfile::kOwned);
    EXPECT_FLOAT_EQ(profile->GetProperty("TotalMoney"), 7);
    ASSERT_EQ(level->tutorialEvents.GetCount(), 1);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "GUI_CLICKTOBUY");
    EXPECT_FALSE(item->IsFrozen());
}

TEST_F(ItemTest, AnOwnedUpgradeSupersedesOnlyItsDirectPredecessor)
{
    ceItem* a = Item("shop_a");
    ceItem* b = Item("shop_b");
    Item("shop_c");
    profile->SetItemState("shop_a", cProfile::kOwned);
    profile->SetItemState("shop_b", cProfile::kBuyable);
    profile->SetItemState("shop_c", cProfile::kOwned);

    // The chain runs from shop_a over shop_b to shop_c. Asking a finds c owned two steps on,
    // though b is not. The question also writes to the profile: b, directly before the owned c,
    // becomes superseded, while a stays owned.
    EXPECT_TRUE(a->IsUpgradeOwned());
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kOwned);
    EXPECT_EQ(profile->GetItemState("shop_b"), cProfile::kSuperseded);
    // The state of b is put back so that the same result can be seen when b itself is asked.
    profile->SetItemState("shop_b", cProfile::kBuyable);
    EXPECT_TRUE(b->IsUpgradeOwned());
    EXPECT_EQ(profile->GetItemState("shop_b"), cProfile::kSuperseded);

    EXPECT_FALSE(a->IsUpgradeOfAnother());
    EXPECT_TRUE(b->IsUpgradeOfAnother());
    EXPECT_EQ(a->FindUpgrade(), b);
    // With c merely buyable nothing after b is owned, so the answer turns false.
    profile->SetItemState("shop_c", cProfile::kBuyable);
    EXPECT_FALSE(b->IsUpgradeOwned());
}

TEST_F(ItemTest, AClickInShopModeBuysTheUpgrade)
{
    ceItem* a = Item("shop_a");
    ceItem* b = Item("shop_b");
    profile->SetItemState("shop_a", cProfile::kOwned);
    profile->SetItemState("shop_b", cProfile::kLocked);
    profile->SetProperty("TotalMoney", 100);
    // An upgrade is offered only once its own state is buyable. Money is a separate question: the
    // 100 here would cover the price of 30 even while shop_b is locked.
    EXPECT_FALSE(a->CanUpgrade()); // its upgrade is not offered yet
    profile->SetItemState("shop_b", cProfile::kBuyable);
    EXPECT_TRUE(a->CanUpgrade());
    EXPECT_TRUE(a->CanAffordUpgrade());

    Shop(true);
    // The click lands on the owned shop_a but pays for shop_b: 100 less 30 leaves 70. One frame
    // changes both states, b to owned and a to superseded.
    a->GetDetector()->SetClicked();
    Frames(a, 1);
    EXPECT_EQ(profile->GetItemState("shop_b"), cProfile::kOwned);
    EXPECT_EQ(profile->GetItemState("shop_a"), cProfile::kSuperseded);
    EXPECT_FLOAT_EQ(profile->GetProperty("TotalMoney"), 70);
    ASSERT_EQ(level->tutorialEvents.GetCount(), 1);
    EXPECT_STREQ(level->tutorialEvents[0]->CStr(), "GUI_CLICKTOUPGRADE");
    EXPECT_TRUE(a->IsUpgradeOwned());
    EXPECT_TRUE(b->IsLoaded());

    // the superseded item withdraws in half a second
    Frames(a, 60);
    EXPECT_TRUE(a->IsFrozen());
    EXPECT_FLOAT_EQ(a->hideTimer, 0.5f);
}

// Adds three items whose upgrades form a ring, x to y to z and back to x, and keeps the
// definitions of the base fixture beside them.
class ItemLoopTest : public ItemTest
{
protected:
    std::map<std::string, std::string> Definitions() const override
    {
        std::map<std::string, std::string> definitions = ItemTest::Definitions();
        definitions["loop_x"] = "sp \"Price\" 5\r\nsp \"Upgrade\" \"loop_y\"\r\n" + kBox;
        definitions["loop_y"] = "sp \"Price\" 5\r\nsp \"Upgrade\" \"loop_z\"\r\n" + kBox;
        definitions["loop_z"] = "sp \"Price\" 5\r\nsp \"Upgrade\" \"loop_x\"\r\n" + kBox;
        return definitions;
    }
};

TEST_F(ItemLoopTest, AChainThatComesBackOnItselfEnds)
{
    ceItem* x = Item("loop_x");
    ceItem* y = Item("loop_y");
    Item("loop_z");
    // Nothing in the ring is owned, so the walk finds no reason to stop except having come round.
    // It must end there and answer false.
    EXPECT_FALSE(x->IsUpgradeOwned());
    EXPECT_FALSE(y->IsUpgradeOwned());
    Shop(true);
    Frames(x, 1); // the display asks too
    profile->SetItemState("loop_x", cProfile::kOwned);
    // From y the walk passes z, which is not owned, and reaches the owned x. As z stands directly
    // before x, it is the one superseded, just as in a chain without a loop.
    EXPECT_TRUE(y->IsUpgradeOwned()); // through z, whose upgrade x is owned
    EXPECT_EQ(profile->GetItemState("loop_z"), cProfile::kSuperseded);
}
