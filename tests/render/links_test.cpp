// Links between bodies: both ends kept in step, the link commands, the link lines of a saved body, their
// restoration, renamed and deleted ends.
#include "BodyTree.h"

#include "core/cGroup.h"

namespace
{

std::vector<std::string> LinkNames(cBody* body)
{
    std::vector<std::string> names;
    for (int i = 0; i < body->GetLinkCount(); i++)
        names.push_back(body->GetLink(i)->GetName().CStr());
    return names;
}

std::vector<std::string> IncomingNames(cBody* body)
{
    std::vector<std::string> names;
    for (int i = 0; i < body->GetIncomingLinkCount(); i++)
        names.push_back(body->GetIncomingLink(i)->GetName().CStr());
    return names;
}

typedef std::vector<std::string> Names;

TEST_F(BodyTree, LinksAreKeptOnBothEndsOnceEach)
{
    SceneNode* a = new SceneNode("A", world);
    SceneNode* b = new SceneNode("B", world);
    a->ConnectTo(b, false);
    a->ConnectTo(b, false);
    EXPECT_EQ(LinkNames(a), Names{"B"});
    EXPECT_EQ(IncomingNames(b), Names{"A"});
    EXPECT_EQ(b->GetLinkCount(), 0);
    EXPECT_EQ(a->GetLink(1), nullptr);
    EXPECT_EQ(a->GetLink(-1), nullptr);

    b->ConnectTo(a, true); // B to A, and A to B once more, which is there already
    EXPECT_EQ(LinkNames(b), Names{"A"});
    EXPECT_EQ(IncomingNames(b), Names{"A"});

    a->DisconnectFrom(b, false);
    EXPECT_EQ(a->GetLinkCount(), 0);
    EXPECT_EQ(b->GetIncomingLinkCount(), 0);
    EXPECT_EQ(LinkNames(b), Names{"A"}); // the other direction stays
    b->DisconnectFrom(a, true);
    EXPECT_EQ(b->GetLinkCount(), 0);
    EXPECT_EQ(a->GetIncomingLinkCount(), 0);
}

TEST_F(BodyTree, LinkCommandsFindSiblingsByExactName)
{
    SceneNode* a = new SceneNode("A", world);
    SceneNode* b = new SceneNode("Bee", world);
    SceneNode* inner = new SceneNode("Inner", a);
    interpreter->Execute(a, "ConnectTo Bee");
    EXPECT_EQ(LinkNames(a), Names{"Bee"});
    Lines();
    interpreter->Execute(a, "ConnectTo bee");   // case matters
    interpreter->Execute(a, "ConnectTo Inner"); // a child is no sibling
    interpreter->Execute(a, "DisconnectFrom Nobody");
    interpreter->Execute(world, "ConnectTo A"); // no parent
    EXPECT_EQ(LinkNames(a), Names{"Bee"});
    EXPECT_EQ(world->GetLinkCount(), 0);
    EXPECT_TRUE(Lines().empty());
    interpreter->Execute(a, "DisconnectFrom \"Bee\"");
    EXPECT_EQ(a->GetLinkCount(), 0);
    EXPECT_EQ(b->GetIncomingLinkCount(), 0);
    EXPECT_EQ(inner->GetIncomingLinkCount(), 0);
}

TEST_F(BodyTree, LinksFollowTheirTargetsNamesAlsoAfterARename)
{
    SceneNode* a = new SceneNode("A", world);
    SceneNode* c = new SceneNode("C", world);
    SceneNode* d = new SceneNode("D", world);
    SceneNode* b = new SceneNode("B", world);
    a->ConnectTo(d, false);
    a->ConnectTo(b, false);
    a->ConnectTo(c, false);
    EXPECT_EQ(LinkNames(a), (Names{"B", "C", "D"}));

    d->SetName("Aa");
    EXPECT_EQ(LinkNames(a), (Names{"Aa", "B", "C"}));
    EXPECT_EQ(std::string(a->SaveScript("", false).CStr()).substr(0, 15), "ConnectTo \"Aa\"\r");
    b->SetName("Z");
    a->DisconnectFrom(b, false); // found by identity under its new name
    EXPECT_EQ(LinkNames(a), (Names{"Aa", "C"}));
    EXPECT_EQ(b->GetIncomingLinkCount(), 0);

    // a link is made between bodies, whatever their names: same-named bodies are both linked, none renamed
    SceneNode* other = new SceneNode("Other", world);
    SceneNode* twin = new SceneNode("C", other);
    a->ConnectTo(twin, false);
    EXPECT_EQ(LinkNames(a), (Names{"Aa", "C", "C"}));
    EXPECT_EQ(std::string(twin->GetName().CStr()), "C");
    EXPECT_EQ(std::string(c->GetName().CStr()), "C");
}

TEST_F(BodyTree, DeletedBodiesLeaveNoLinkBehind)
{
    SceneNode* hub = new SceneNode("Hub", world);
    SceneNode* left = new SceneNode("Left", world);
    SceneNode* right = new SceneNode("Right", world);
    SceneNode* group = new SceneNode("Group", world);
    SceneNode* member = new SceneNode("Member", group);
    hub->ConnectTo(left, false);
    right->ConnectTo(hub, false);
    hub->ConnectTo(hub, false); // a body may name itself
    member->ConnectTo(left, true);
    member->ConnectTo(right, false);

    SceneNode::Destroy(hub);
    EXPECT_EQ(left->GetIncomingLinkCount(), 1); // only the member's link is left
    EXPECT_EQ(right->GetLinkCount(), 0);

    // a deleted subtree takes the links of every body in it
    SceneNode::Destroy(group);
    EXPECT_EQ(left->GetIncomingLinkCount(), 0);
    EXPECT_EQ(left->GetLinkCount(), 0);
    EXPECT_EQ(right->GetIncomingLinkCount(), 0);

    // a killed body stays linked until it is deleted
    left->ConnectTo(right, false);
    right->Kill();
    world->Update(0.01f, 0.02f);
    EXPECT_EQ(left->GetLinkCount(), 1);
    SceneNode::Destroy(right);
    EXPECT_EQ(left->GetLinkCount(), 0);
}

TEST_F(BodyTree, RenamedBodiesLeaveTheirGroupsWhenDeleted)
{
    SceneNode* rose = new SceneNode("Rose", world);
    SceneNode* tulip = new SceneNode("Tulip", world);
    rose->JoinGroup("Flowers");
    tulip->JoinGroup("Flowers");
    tulip->SetName("Aster");
    rose->SetName("Zinnia");
    const cNamedList& members = interpreter->GetGroup("Flowers")->GetMembers();
    ASSERT_EQ(members.GetCount(), 2);
    EXPECT_EQ(members.Find("Aster"), tulip);
    EXPECT_EQ(members.Find("Zinnia"), rose);
    SceneNode::Destroy(rose);
    SceneNode::Destroy(tulip);
    EXPECT_EQ(members.GetCount(), 0);
}

TEST_F(BodyTree, SavedLinksComeFirstAndRunBackToTheSameBytes)
{
    // a world as a world file builds it: every entity exists before the entity blocks run
    auto build = [](cBody* parent)
    {
        SceneNode* flower = new SceneNode("Flower", parent);
        SceneNode* faucet = new SceneNode("Faucet", parent);
        SceneNode* bee = new SceneNode("Bee07", parent);
        new SceneNode("Wing", bee);
        new SceneNode("Sting", bee);
        flower->SetPositionXYZ(1, 2, 3);
        faucet->SetDirection(cVector3(1, 0, 0));
    };
    SceneNode* saved = new SceneNode("Saved", world);
    build(saved);
    cBody* flower = static_cast<cBody*>(saved->FindChild("Flower"));
    cBody* faucet = static_cast<cBody*>(saved->FindChild("Faucet"));
    cBody* bee = static_cast<cBody*>(saved->FindChild("Bee07"));
    cBody* wing = static_cast<cBody*>(bee->FindChild("Wing"));
    cBody* sting = static_cast<cBody*>(bee->FindChild("Sting"));
    bee->ConnectTo(flower, false);
    bee->ConnectTo(faucet, false); // made second, written first: name order
    wing->ConnectTo(sting, true);
    wing->ConnectTo(flower, false); // not a sibling: written, but not restored

    std::string text = saved->SaveScript("", true).CStr();
    const std::string beeBlock = "> \"Bee07\"\r\n"
                                 "\tConnectTo \"Faucet\"\r\n"
                                 "\tConnectTo \"Flower\"\r\n"
                                 "\tsp \"Direction\" 0.0000000000 1.0000000000 0.0000000000\r\n"
                                 "\tsp \"Position\" 0.0000000000 0.0000000000 0.0000000000\r\n";
    EXPECT_NE(text.find(beeBlock), std::string::npos) << text;
    EXPECT_NE(text.find("\t\tConnectTo \"Flower\"\r\n\t\tConnectTo \"Sting\"\r\n"), std::string::npos)
        << text;

    SceneNode* restored = new SceneNode("Restored", world);
    build(restored);
    Lines();
    RunSaved(restored, text);
    EXPECT_TRUE(Lines().empty());
    cBody* restoredWing = static_cast<cBody*>(restored->FindChild("Bee07")->FindChild("Wing"));
    EXPECT_EQ(LinkNames(restoredWing), Names{"Sting"});
    std::string again = restored->SaveScript("", true).CStr();

    // the flower link of the wing did not survive; without it both scripts are the same bytes
    wing->DisconnectFrom(flower, false);
    EXPECT_EQ(again, std::string(saved->SaveScript("", true).CStr()));
    RunSaved(restored, again);
    EXPECT_EQ(std::string(restored->SaveScript("", true).CStr()), again);
}

TEST_F(BodyTree, UnsavedBodiesAndUnsafeNamesWriteNoLinkLines)
{
    SceneNode* a = new SceneNode("A", world);
    SceneNode* b = new SceneNode("B", world);
    SceneNode* odd = new SceneNode("x\" \r\nquit", world);
    a->ConnectTo(b, false);
    a->ConnectTo(odd, false);
    a->DisableSave();
    EXPECT_EQ(std::string(a->SaveScript("\t", true).CStr()), "");

    a->EnableSave();
    Lines();
    std::string text = a->SaveScript("", false).CStr();
    EXPECT_EQ(text.substr(0, text.find("sp ")), "ConnectTo \"B\"\r\n");
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Its name holds quotes or line ends."), std::string::npos);
}

} // namespace
