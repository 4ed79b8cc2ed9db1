// The scene node: the update and transform passes with their flags, the placement properties, directions,
// material properties, spawning and the deletion of subtrees.
#include "BodyTree.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The translation goes into elements 12 to 14, the last row, so a point is a row vector and a
// parent's matrix multiplies from the right. The other elements keep what a fresh cMatrix4 holds,
// which the tests take to be the identity.
cMatrix4 Translation(float x, float y, float z)
{
    cMatrix4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST_F(BodyTree, UpdatePassAnimatesShownModelsOnlyAndOnlyWithTime)
{
    // Hidden is invisible while Child is not, so the two counters tell a flag that stops a body's
    // own models from one that stops its whole subtree.
    SceneNode* hidden = new SceneNode("Hidden", world);
    SceneNode* child = new SceneNode("Child", hidden);
    CountingModel* hiddenModel = new CountingModel;
    CountingModel* childModel = new CountingModel;
    hidden->AddModel(hiddenModel);
    child->AddModel(childModel);
    hidden->SetVisible(false);

    // The two arguments differ on purpose: the check on animated shows that models advance by the
    // second, 0.02, and not by the first.
    world->Update(0.01f, 0.02f);
    EXPECT_EQ(hiddenModel->animations, 0);
    EXPECT_EQ(childModel->animations, 1); // an invisible body still updates its children
    EXPECT_FLOAT_EQ(childModel->animated, 0.02f);

    world->Update(0.01f, 0.0f); // the repeated fixed steps of one frame
    EXPECT_EQ(childModel->animations, 1);

    // Time passes again in this step, so the unchanged count can come only from the freeze and not
    // from a zero second argument.
    hidden->SetFrozen(true);
    world->Update(0.01f, 0.02f);
    EXPECT_EQ(childModel->animations, 1); // the frozen body's subtree is skipped
}

TEST_F(BodyTree, TransformPassComposesMatricesAndMarksShownModels)
{
    SceneNode* parent = new SceneNode("Parent", world);
    SceneNode* child = new SceneNode("Child", parent);
    CountingModel* parentModel = new CountingModel;
    CountingModel* childModel = new CountingModel;
    parent->AddModel(parentModel);
    child->AddModel(childModel);
    parent->SetPositionXYZ(1, 2, 3);
    child->SetPositionXYZ(10, 0, 0);
    childModel->SetPosition(0, 0, 100);

    // Offsets add up on the way down: the child's x is 10 + 1 = 11 and its z is 0 + 3 + 5 = 8, and
    // the model's z is 100 + 8 = 108.
    world->UpdateTransform(Translation(0, 0, 5), true);
    EXPECT_FLOAT_EQ(child->GetWorldPosition().x, 11);
    EXPECT_FLOAT_EQ(child->GetWorldPosition().z, 8);
    EXPECT_FLOAT_EQ(childModel->GetWorldMatrix().m[14], 108);
    EXPECT_TRUE(parentModel->IsDrawPending(0));
    EXPECT_TRUE(childModel->IsDrawPending(0));

    // invisible: its children move on, its own models keep their world matrix and stay unmarked
    parentModel->ClearDrawPending(0);
    // A mark left over from the first pass would satisfy the checks below, so the marks are
    // cleared before the pass that has to set them.
    childModel->ClearDrawPending(0);
    parent->SetVisible(false);
    world->UpdateTransform(Translation(0, 0, 50), true);
    EXPECT_FLOAT_EQ(child->GetWorldPosition().z, 53);
    // 8 is 3 + 5 from the first pass. Had the hidden parent's model been transformed too, it would
    // be at 3 + 50 = 53.
    EXPECT_FLOAT_EQ(parentModel->GetWorldMatrix().m[14], 8);
    EXPECT_FALSE(parentModel->IsDrawPending(0));
    EXPECT_TRUE(childModel->IsDrawPending(0));

    // frozen: the whole subtree keeps its matrices and nothing below is transformed
    parent->SetVisible(true);
    parent->SetFrozen(true);
    // The count of calls is kept because unchanged matrices alone would not show whether the model
    // was visited at all.
    int transforms = childModel->transforms;
    world->UpdateTransform(Translation(0, 0, 500), true);
    // 53 is still 3 + 50 from the pass before; with the matrix passed here a thawed parent would
    // be at 503.
    EXPECT_FLOAT_EQ(parent->GetWorldPosition().z, 53);
    EXPECT_FLOAT_EQ(child->GetWorldPosition().z, 53);
    EXPECT_EQ(childModel->transforms, transforms);

    // fresh matrices without marks
    parent->SetFrozen(false);
    childModel->ClearDrawPending(0);
    // The thawed subtree has to catch up even in a pass that sets no marks: z goes from 53 to 3 +
    // 0 = 3.
    world->UpdateTransform(cMatrix4(), false);
    EXPECT_FLOAT_EQ(child->GetWorldPosition().z, 3);
    EXPECT_FALSE(childModel->IsDrawPending(0));
}

// the world matrix a pass must give a body: its local matrix times every ancestor's, up to the root's parent
cMatrix4 Composed(cBody* body, cBody* root, const cMatrix4& above)
{
    // The recursion ends at root, so body must be root or lie below it. Ancestors are multiplied
    // first, from the root down, because float products depend on their grouping and the results
    // are compared bit for bit with those of a pass.
    if (body == root) return cMatrix4::MultiplyAffine(body->GetLocalMatrix(), above);
    return cMatrix4::MultiplyAffine(body->GetLocalMatrix(),
                                    Composed(cBody::Of(body->GetParent()), root, above));
}

// Each case gets its own tree, which is settled, changed once and passed over once. Comparing bits
// instead of near values catches a body that was skipped by mistake even when its old matrix is
// close to the right one.
TEST_F(BodyTree, EveryWayOfMovingANodeReachesTheWorldMatricesBelowIt)
{
    // World > Parent > Child > Leaf, and Other beside Parent; each case moves something after a first pass,
    // and the next pass must give every body and model the matrices a pass from scratch gives
    struct Tree
    {
        // late stays null unless a case creates it, and the checks skip it then.
        SceneNode *parent, *child, *leaf, *other, *late = nullptr;
        // A case that sets lateModel must hang it on other, since the check below multiplies by
        // that body's world matrix.
        CountingModel *leafModel, *lateModel = nullptr;
    };
    struct Case
    {
        const char* what;
        // A plain function pointer holds only lambdas without captures, so a case reaches the tree
        // and the world through its two arguments alone.
        void (*move)(Tree& tree, cBody* world);
    } cases[] = {
        {"parent position", [](Tree& t, cBody*) { t.parent->SetPositionXYZ(4, 5, 6); }},
        {"child position vector", [](Tree& t, cBody*) { t.child->SetPosition(cVector3(0, -3, 1)); }},
        {"parent direction", [](Tree& t, cBody*) { t.parent->SetDirection(cVector3(1, 1, 0)); }},
        {"leaf matrix",
         [](Tree& t, cBody*)
         {
             // A stretch along X together with a shift, so the case covers a local matrix that is
             // more than a rotation and a position.
             cMatrix4 m;
             m.m[0] = 2;
             m.m[13] = 9;
             t.leaf->SetLocalMatrix(m);
         }},
        {"position property", [](Tree& t, cBody*) { t.child->SetProperty("Position", 7.5f); }},
        {"leaf moved to another parent",
         [](Tree& t, cBody*)
         {
             // The case writes no placement of the leaf. The next pass has to notice the new
             // parent by itself, or the leaf would keep a world matrix composed with Child's.
             t.child->RemoveChild(t.leaf);
             t.leaf->Attach(t.other);
         }},
        {"leaf moved under a parent in the old one's place",
         [](Tree& t, cBody* world)
         {
             // a new parent at the old one's address must not pass for it
             t.child->RemoveChild(t.leaf);
             // The leaf has to be out of the child list by now, because destroying a body deletes
             // its whole subtree.
             SceneNode::Destroy(t.child);
             t.child = new SceneNode("Child", t.parent);
             // The old Child stood at x = 10, so a leaf that still used the old parent's matrix
             // would end up in a visibly different place.
             t.child->SetPositionXYZ(0, 0, 40);
             t.leaf->Attach(t.child);
             (void)world;
         }},
        {"parent moved while the child was frozen",
         [](Tree& t, cBody* world)
         {
             // The pass in the middle brings Parent up to date while Child misses it. In the next
             // pass Parent no longer changes, so Child must find out on its own that its parent's
             // matrix is newer than the one it used.
             t.child->SetFrozen(true);
             t.parent->SetPositionXYZ(-8, 0, 0);
             world->UpdateTransform(cMatrix4(), true);
             t.child->SetFrozen(false);
         }},
        {"parent moved while frozen",
         [](Tree& t, cBody* world)
         {
             // The pass skips the frozen body, so the move has to stay pending until the thaw
             // instead of being counted as done.
             t.parent->SetFrozen(true);
             t.parent->SetPositionXYZ(0, 12, 0);
             world->UpdateTransform(cMatrix4(), true);
             t.parent->SetFrozen(false);
         }},
        {"parent moved while the leaf and its model were hidden",
         [](Tree& t, cBody* world)
         {
             // Hidden models keep their old world matrix while their body's ancestors move.
             // Nothing moves after they are shown again, so showing them has to be enough for the
             // next pass to refresh the model.
             t.leaf->SetVisible(false);
             t.leafModel->SetVisible(false);
             t.parent->SetPositionXYZ(3, 3, 3);
             world->UpdateTransform(cMatrix4(), true);
             t.leaf->SetVisible(true);
             t.leafModel->SetVisible(true);
         }},
        {"child transformed on its own with another matrix",
         [](Tree& t, cBody*) { t.child->UpdateTransform(Translation(0, 100, 0), false); }},
        {"a body with a model transformed on its own with another matrix",
         [](Tree& t, cBody*) { t.leaf->UpdateTransform(Translation(0, 100, 0), false); }},
        {"child transformed on its own with its parent's matrix after the parent moved",
         [](Tree& t, cBody*)
         {
             // The matrix handed down here is still Parent's from before the move, since a setter
             // leaves the world matrix to the next pass. Child must therefore not count as up to
             // date afterwards.
             t.parent->SetPositionXYZ(0, 0, -1);
             t.child->UpdateTransform(t.parent->GetWorldMatrix(), false);
         }},
        {"parent set to the position it has", [](Tree& t, cBody*) { t.parent->SetPositionXYZ(1, 2, 3); }},
        {"parent set to the direction it has",
         [](Tree& t, cBody*) { t.parent->SetDirection(cVector3(0, 0, 1)); }},
        {"parent turned by its matrix, then aimed as before",
         [](Tree& t, cBody* world)
         {
             // The position stays (1, 2, 3) but the rotation is lost. The direction given next
             // equals the last one given, so a setter that compared only those two would leave the
             // body unturned.
             t.parent->SetLocalMatrix(Translation(1, 2, 3));
             world->UpdateTransform(cMatrix4(), true);
             t.parent->SetDirection(cVector3(0, 0, 1));
         }},
        {"leaf set to the matrix it has",
         [](Tree& t, cBody*) { t.leaf->SetLocalMatrix(cMatrix4(t.leaf->GetLocalMatrix())); }},
        {"a child placed under a leaf",
         [](Tree& t, cBody*)
         {
             // Other had neither children nor models until now, so a pass that treats such a body
             // briefly has to notice that there is now something below it.
             t.late = new SceneNode("Late", t.other);
             t.late->SetPositionXYZ(0, 0, 2);
         }},
        {"a model given to a leaf",
         [](Tree& t, cBody*)
         {
             t.lateModel = new CountingModel;
             // Other's world position is (0, -20, 5) in the final pass, which puts this model at
             // (1, -19, 6).
             t.lateModel->SetPosition(1, 1, 1);
             t.other->AddModel(t.lateModel);
         }},
        {"a leaf moved while frozen",
         [](Tree& t, cBody* world)
         {
             // The same as for a frozen parent, but for a body with no children and no models.
             t.other->SetFrozen(true);
             t.other->SetPositionXYZ(0, 0, 70);
             world->UpdateTransform(cMatrix4(), true);
             t.other->SetFrozen(false);
         }},
        {"model placed", [](Tree& t, cBody*) { t.leafModel->SetPosition(0, 7, 100); }},
        {"model given a matrix", [](Tree& t, cBody*) { t.leafModel->SetLocalMatrix(Translation(2, 0, 0)); }},
        {"model's world matrix written from outside",
         [](Tree& t, cBody*) { t.leafModel->SetWorldMatrix(Translation(9, 9, 9)); }},
        {"model transformed on its own with another matrix",
         [](Tree& t, cBody*) { t.leafModel->UpdateTransform(Translation(0, 100, 0), false); }},
        {"model moved to another body",
         [](Tree& t, cBody*)
         {
             // Removing a model does not delete it, so it can be handed to another body. Its own
             // placement is unchanged and only the owner's matrix differs.
             t.leaf->RemoveModel(t.leafModel);
             t.other->AddModel(t.leafModel);
         }},
        {"model shown again",
         [](Tree& t, cBody* world)
         {
             t.leafModel->SetVisible(false);
             t.leaf->SetPositionXYZ(0, 3, 0);
             // Both passes use the same matrix as the loop below, so the root brings no change in
             // the final pass. The first carries the leaf's move while the model is hidden, and
             // the second leaves the body settled.
             world->UpdateTransform(Translation(0, 0, 5), true);
             world->UpdateTransform(Translation(0, 0, 5), true);
             t.leafModel->SetVisible(true);
         }},
        {"a leaf placed", [](Tree& t, cBody*) { t.other->SetPosition(cVector3(1, -20, 0)); }},
        {"a leaf given a matrix", [](Tree& t, cBody*) { t.other->SetLocalMatrix(Translation(0, -21, 0)); }},
        {"a leaf aimed", [](Tree& t, cBody*) { t.other->SetDirection(cVector3(1, 0, 0)); }},
        {"a leaf transformed on its own with another matrix",
         [](Tree& t, cBody*) { t.other->UpdateTransform(Translation(0, 100, 0), false); }},
        {"a leaf hidden and shown with a model",
         [](Tree& t, cBody* world)
         {
             t.other->SetVisible(false);
             // The model arrives while its body is hidden, so neither pass here gives it a world
             // matrix. The final pass must compute its first one and mark it.
             t.lateModel = new CountingModel;
             t.other->AddModel(t.lateModel);
             world->UpdateTransform(Translation(0, 0, 5), true);
             world->UpdateTransform(Translation(0, 0, 5), true);
             t.other->SetVisible(true);
         }},
    };
    for (const Case& c : cases)
    {
        Tree t;
        t.parent = new SceneNode("Parent", world);
        t.child = new SceneNode("Child", t.parent);
        t.leaf = new SceneNode("Leaf", t.child);
        t.other = new SceneNode("Other", world);
        t.leafModel = new CountingModel;
        t.leaf->AddModel(t.leafModel);
        t.parent->SetPositionXYZ(1, 2, 3);
        // This turns Parent's Y axis to Z and its Z axis to -Y, so a wrong order of multiplication
        // shows. The leaf's 0.5 along Y becomes 0.5 along Z: its world position is (11, 2, 8.5),
        // and the model's 100 along Z puts it at (11, -98, 8.5).
        t.parent->SetDirection(cVector3(0, 0, 1));
        t.child->SetPositionXYZ(10, 0, 0);
        t.leaf->SetPositionXYZ(0, 0.5f, 0);
        t.other->SetPositionXYZ(0, -20, 0);
        t.leafModel->SetPosition(0, 0, 100);
        const cMatrix4 above = Translation(0, 0, 5);
        world->UpdateTransform(above, true);
        world->UpdateTransform(above, true); // the passes have settled: only a change wakes a body

        c.move(t, world);
        // With the mark cleared, the pass has to set it again, and it must do so even in the cases
        // where nothing really moves, because a shown model is to be drawn each time.
        t.leafModel->ClearDrawPending(0);
        world->UpdateTransform(above, true);
        for (SceneNode* body : {t.parent, t.child, t.leaf, t.other, t.late})
        {
            if (!body) continue;
            EXPECT_TRUE(cMatrix4::SameBits(body->GetWorldMatrix(), Composed(body, world, above)))
                << c.what << ": " << body->GetName().CStr();
        }
        if (t.lateModel)
        {
            EXPECT_TRUE(cMatrix4::SameBits(
                t.lateModel->GetWorldMatrix(),
                cMatrix4::MultiplyAffine(t.lateModel->GetLocalMatrix(), t.other->GetWorldMatrix())))
                << c.what;
            EXPECT_TRUE(t.lateModel->IsDrawPending(0)) << c.what;
        }
        // The owner is asked for here because one case moves the model from the leaf to Other.
        EXPECT_TRUE(cMatrix4::SameBits(t.leafModel->GetWorldMatrix(),
                                       cMatrix4::MultiplyAffine(t.leafModel->GetLocalMatrix(),
                                                                t.leafModel->GetOwner()->GetWorldMatrix())))
            << c.what;
        EXPECT_TRUE(t.leafModel->IsDrawPending(0)) << c.what;

        // the root's own parent matrix moves everything
        world->UpdateTransform(Translation(1, 0, 0), false);
        EXPECT_TRUE(
            cMatrix4::SameBits(t.leaf->GetWorldMatrix(), Composed(t.leaf, world, Translation(1, 0, 0))))
            << c.what;

        // The leaf may hang under Child or Other by now. It is taken out and deleted first so that
        // destroying the two subtrees cannot reach it a second time.
        if (t.leaf->GetParent()) t.leaf->GetParent()->RemoveChild(t.leaf);
        delete t.leaf;
        SceneNode::Destroy(t.parent);
        SceneNode::Destroy(t.other);
    }

    // a placement written with the bits it has moves nothing, one with other bits is kept, even a zero of
    // the other sign or a NaN
    SceneNode* body = new SceneNode("Body", world);
    // A NaN compares unequal even to itself, so from here on the checks look at bits.
    const float nan = std::nanf("");
    // The order matters. 0.0 and -0.0 compare equal with different bits, while the two NaNs
    // compare unequal with the same bits, so a setter that tested with == would judge both
    // wrongly.
    const float values[] = {0.0f, -0.0f, -0.0f, 0.0f, nan, nan, 2.5f};
    for (float v : values)
    {
        body->SetPositionXYZ(1, v, 3);
        if (!std::isnan(v)) body->SetDirection(cVector3(v, 1, 0));
        const float expected[] = {1, v, 3};
        EXPECT_EQ(std::memcmp(body->GetLocalMatrix().m + 12, expected, sizeof expected), 0) << v;
        if (!std::isnan(v))
        {
            // The second row is the direction itself, so element 4 carries the sign of v, and a
            // -0.0 has to survive the normalising.
            EXPECT_EQ(std::signbit(body->GetLocalMatrix().m[4]), std::signbit(v)) << v;
        }
        world->UpdateTransform(cMatrix4(), false);
        EXPECT_TRUE(
            cMatrix4::SameBits(body->GetWorldMatrix(),
                               cMatrix4::MultiplyAffine(body->GetLocalMatrix(), world->GetWorldMatrix())))
            << v;
    }
    SceneNode::Destroy(body);
}

// a body that notes each pass that reaches it, and may change its parent's child list while it is visited
class PassNote : public SceneNode
{
public:
    PassNote(const char* bodyName, cModule* parentModule, std::vector<std::string>* notes)
        : SceneNode(bodyName, parentModule), notes(notes)
    {
        // A settled body may be left out of the transform pass. Switching that off makes the pass
        // call this body even when nothing moved, so a missing note means that it was not in the
        // list.
        SetTransformSkippable(false);
    }
    void Update(float step, float dt) override
    {
        // The note comes first, then the change, then the inherited pass. The notes therefore give
        // the order of visits, and a change takes effect before this body's own subtree is
        // handled.
        notes->push_back(std::string("update ") + GetName().CStr());
        if (change) change();
        cBody::Update(step, dt);
    }
    void UpdateTransform(const cMatrix4& parent, bool mark) override
    {
        notes->push_back(std::string("transform ") + GetName().CStr());
        if (change) change();
        cBody::UpdateTransform(parent, mark);
    }

    std::vector<std::string>* notes;
    std::function<void()> change; // run once, at the next visit
};

TEST_F(BodyTree, ThePassesFollowTheChildListAsItChangesDuringThem)
{
    // a child added behind the one being visited is visited in the same pass, one taken away is not
    SceneNode* parent = new SceneNode("Parent", world);
    std::vector<std::string> notes;
    PassNote* a = new PassNote("A", parent, &notes);
    new PassNote("B", parent, &notes);
    PassNote* c = new PassNote("C", parent, &notes);
    world->Update(0.01f, 0.02f); // the list as the passes first see it
    world->UpdateTransform(cMatrix4(), true);
    notes.clear();
    PassNote* late = nullptr;
    a->change = [&]
    {
        // Children are visited in order of name, not of creation: Ba is made last but lands
        // between B and C, which is behind A and so still ahead of the running pass.
        late = new PassNote("Ba", parent, &notes);
        a->change = nullptr;
    };
    world->Update(0.01f, 0.02f);
    EXPECT_EQ(notes, (std::vector<std::string>{"update A", "update B", "update Ba", "update C"}));
    notes.clear();
    late->change = [&]
    {
        // C is the next body the pass would visit, so the pass must not hold on to a next child it
        // looked up before this call.
        SceneNode::Destroy(c);
        late->change = nullptr;
    };
    world->UpdateTransform(cMatrix4(), true);
    EXPECT_EQ(notes, (std::vector<std::string>{"transform A", "transform B", "transform Ba"}));
    notes.clear();
    world->Update(0.01f, 0.02f);
    EXPECT_EQ(notes, (std::vector<std::string>{"update A", "update B", "update Ba"}));

    // a pass that moves a sibling: one behind it in the list moves in the same pass, one before it in the
    // next, whether the parent's pass had it to reach anyway (a shown model) or not
    SceneNode* first = new SceneNode("0", parent);
    // The names fix the places in the list: 0 and 1 sort before A, which does the moving, and Z
    // sorts after Ba.
    SceneNode* busy = new SceneNode("1", parent);
    // A shown model has to be marked in each marking pass, so this body is visited even when it is
    // settled, unlike the one named 0.
    busy->AddModel(new CountingModel);
    SceneNode* last = new SceneNode("Z", parent);
    world->UpdateTransform(cMatrix4(), true);
    world->UpdateTransform(cMatrix4(), true);
    a->change = [&]
    {
        first->SetPositionXYZ(1, 0, 0);
        busy->SetPositionXYZ(3, 0, 0);
        last->SetPositionXYZ(2, 0, 0);
        a->change = nullptr;
    };
    // 0 and 1 were already passed when A moves them and keep x = 0 for now; Z is still to come and
    // reaches 2 at once.
    world->UpdateTransform(cMatrix4(), true);
    EXPECT_FLOAT_EQ(first->GetWorldPosition().x, 0);
    EXPECT_FLOAT_EQ(busy->GetWorldPosition().x, 0);
    EXPECT_FLOAT_EQ(last->GetWorldPosition().x, 2);
    // Nothing is moved between the two passes, so the late moves must have been remembered for the
    // bodies that were already behind.
    world->UpdateTransform(cMatrix4(), true);
    EXPECT_FLOAT_EQ(first->GetWorldPosition().x, 1);
    EXPECT_FLOAT_EQ(busy->GetWorldPosition().x, 3);
    EXPECT_FLOAT_EQ(busy->GetModel(0)->GetWorldMatrix().m[12], 3);
}

TEST_F(BodyTree, KilledBodiesAreSeenOnlyWhenTimePasses)
{
    SceneNode* victim = new SceneNode("Victim", world);
    SceneNode* below = new SceneNode("Below", victim);
    CountingModel* model = new CountingModel;
    below->AddModel(model);
    // This pass sets the world matrices and counts one transform. The move that follows is not
    // passed on yet, so a later pass that still reached the victim would show as x = 5.
    world->UpdateTransform(cMatrix4(), true);
    victim->SetPositionXYZ(5, 0, 0);

    victim->Kill();
    EXPECT_TRUE(victim->IsKilled());
    EXPECT_FALSE(victim->IsVisible());
    // The step that sets the flag comes last, so the zero and the negative time are tried on a
    // body not yet seen as killed.
    struct Step
    {
        float dt;
        bool seen;
    } steps[] = {{0.0f, false}, {-0.02f, false}, {0.02f, true}};
    for (const Step& step : steps)
    {
        world->Update(0.01f, step.dt);
        EXPECT_EQ(victim->IsKilledSeen(), step.seen) << step.dt;
    }
    EXPECT_EQ(model->animations, 0); // the subtree takes part in no pass
    // Only the killed body itself is told; the child below it learns nothing, since the pass stops
    // at the victim.
    EXPECT_FALSE(below->IsKilledSeen());
    world->UpdateTransform(cMatrix4(), true);
    EXPECT_FLOAT_EQ(victim->GetWorldPosition().x, 0);
    EXPECT_EQ(model->transforms, 1);
}

TEST_F(BodyTree, SetDirectionBuildsARotationFromTheYAxis)
{
    const float s = 1.0f / std::sqrt(2.0f);
    struct Case
    {
        // The expected rows fit one rule: Y is the direction normalised, X is Y cross (0, 0, 1)
        // normalised, and Z is X cross Y. For (1, 0, 0) that gives X = (0, -1, 0) and Z = (0, 0,
        // 1). Along Z the cross product is zero, and X is (1, 0, 0) instead.
        cVector3 direction;
        cVector3 x, y, z;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // no direction: the identity
        {{0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, // normalised
        {{1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{1, 1, 0}, {s, -s, 0}, {s, s, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, // along Z the reference axis gives no X axis
        {{0, 0, -2}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 1}, {1, 0, 0}, {0, s, s}, {0, -s, s}},
    };
    for (const Case& c : cases)
    {
        SceneNode body("Body");
        // The position is set first to show that aiming a body rewrites the three axes and leaves
        // elements 12 to 14 alone.
        body.SetPositionXYZ(4, 5, 6);
        body.SetDirection(c.direction);
        const float* m = body.GetLocalMatrix().m;
        // Axis number row starts at element 4 * row; the fourth element of each row is not
        // checked.
        const cVector3 rows[3] = {c.x, c.y, c.z};
        for (int row = 0; row < 3; row++)
        {
            EXPECT_NEAR(m[4 * row], rows[row].x, 1e-6f) << c.direction.x << c.direction.y << c.direction.z;
            EXPECT_NEAR(m[4 * row + 1], rows[row].y, 1e-6f)
                << c.direction.x << c.direction.y << c.direction.z;
            EXPECT_NEAR(m[4 * row + 2], rows[row].z, 1e-6f)
                << c.direction.x << c.direction.y << c.direction.z;
        }
        EXPECT_FLOAT_EQ(m[12], 4);
        EXPECT_FLOAT_EQ(m[13], 5);
        EXPECT_FLOAT_EQ(m[14], 6);
    }

    // every direction, near Z too, gives a right-handed orthonormal frame
    const cVector3 samples[] = {{0.3f, 0.4f, 5}, {1e-7f, 0, 1}, {-2, 7, -1}, {0, -1e-6f, -1}};
    for (const cVector3& d : samples)
    {
        SceneNode body("Body");
        body.SetDirection(d);
        const float* m = body.GetLocalMatrix().m;
        // Two unit axes at a right angle and the product below settle the third. X cross Y dotted
        // with Z is 1 for a right-handed frame and would be -1 for a mirrored one.
        cVector3 x(m[0], m[1], m[2]), y(m[4], m[5], m[6]), z(m[8], m[9], m[10]);
        EXPECT_NEAR(x.Length(), 1, 1e-5f);
        EXPECT_NEAR(y.Length(), 1, 1e-5f);
        EXPECT_NEAR(cVector3::Dot(x, y), 0, 1e-5f);
        EXPECT_NEAR(cVector3::Dot(cVector3::Cross(x, y), z), 1, 1e-5f);
    }

    // aimed again as before, after its rotation was written another way, a body gets that rotation back
    SceneNode fresh("Fresh");
    fresh.SetDirection(cVector3(1, 1, 0));
    SceneNode body("Body");
    body.SetDirection(cVector3(1, 1, 0));
    // This replaces the rotation with the identity without going through SetDirection, so the same
    // direction given next must not be taken for one already in place.
    body.SetLocalMatrix(Translation(4, 5, 6));
    body.SetDirection(cVector3(1, 1, 0));
    // Twelve floats cover the three axis rows. The position after them is left out because fresh
    // was never placed.
    EXPECT_EQ(std::memcmp(body.GetLocalMatrix().m, fresh.GetLocalMatrix().m, 12 * sizeof(float)), 0);
    EXPECT_EQ(body.GetLocalMatrix().m[12], 4);
}

TEST_F(BodyTree, PositionAndDirectionProperties)
{
    SceneNode* body = new SceneNode("Body", world);
    EXPECT_EQ(body->FindProperty("Position")->GetId(), 1);
    EXPECT_EQ(body->FindProperty("Direction")->GetId(), 2);
    EXPECT_EQ(std::string(body->GetType().CStr()), "BODY");

    // missing values count as 0
    interpreter->Execute(body, "sp \"Position\" 1.5 -2");
    EXPECT_FLOAT_EQ(body->GetPosition().x, 1.5f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, -2);
    EXPECT_FLOAT_EQ(body->GetPosition().z, 0);
    // The property reads the body's current position and not the last values written through it;
    // index 2 is z.
    body->SetPositionXYZ(7, 8, 9);
    EXPECT_FLOAT_EQ(body->GetProperty("Position", 2), 9);

    // the direction reads back normalised, and a twist about it is lost
    cMatrix4 twisted;
    cMatrix4::RotateY(twisted, 0.5f);
    // A turn about Y leaves the Y axis where it was, so the direction set next is the one the body
    // already has. Elements 0 and 2 returning to 1 and 0 show that the frame is built anew all the
    // same.
    body->SetLocalMatrix(twisted);
    interpreter->Execute(body, "sp \"Direction\" 0 2 0");
    EXPECT_FLOAT_EQ(body->GetProperty("Direction", 1), 1);
    EXPECT_FLOAT_EQ(body->GetLocalMatrix().m[0], 1);
    EXPECT_FLOAT_EQ(body->GetLocalMatrix().m[2], 0);
    interpreter->Execute(body, "sp \"Direction\" 3 0 4");
    // The vector (3, 0, 4) has length 5, so it reads back as 3 / 5 and 4 / 5.
    EXPECT_FLOAT_EQ(body->GetProperty("Direction", 0), 0.6f);
    EXPECT_FLOAT_EQ(body->GetProperty("Direction", 2), 0.8f);
    EXPECT_TRUE(Lines().empty());

    // the two placement calls stand alone: a subclass that keeps its own copy of the position in one of
    // them may pass the other on to it
    struct Tracked : SceneNode
    {
        using SceneNode::SceneNode;
        // If the base SetPosition called SetPositionXYZ in turn, this override would call itself
        // without end.
        void SetPositionXYZ(float x, float y, float z) override
        {
            calls++;
            SetPosition(cVector3(x, y, z));
        }
        int calls = 0;
    };
    Tracked* tracked = new Tracked("Tracked", world);
    interpreter->Execute(tracked, "sp \"Position\" 1 2 3");
    // Writing the property does not go through SetPositionXYZ, so a subclass that overrides only
    // that call is not told of it.
    EXPECT_EQ(tracked->calls, 0);
    EXPECT_FLOAT_EQ(tracked->GetPosition().z, 3);
    tracked->SetPositionXYZ(4, 5, 6);
    EXPECT_EQ(tracked->calls, 1);
    EXPECT_FLOAT_EQ(tracked->GetPosition().x, 4);
}

TEST_F(BodyTree, MaterialPropertiesFollowTheSlotsOfASingleModel)
{
    SceneNode one("One");
    CountingModel* model = new CountingModel;
    model->EnsureSlots(3);
    one.AddModel(model);
    cBody::RegisterMaterialProperties(&one);
    for (int i = 0; i < 3; i++)
    {
        std::string propertyName = "Material" + std::to_string(i);
        cProperty* property = one.FindProperty(propertyName.c_str());
        ASSERT_NE(property, nullptr) << propertyName;
        // Ids 1 and 2 belong to Position and Direction, so slot i gets i + 3.
        EXPECT_EQ(property->GetId(), i + 3);
        EXPECT_TRUE(property->IsString());
        EXPECT_EQ(std::string(one.GetStringProperty(propertyName.c_str()).CStr()), ""); // the slot has none
    }
    EXPECT_FALSE(one.HasProperty("Material3"));
    cBody::RegisterMaterialProperties(&one); // again: nothing twice, nothing logged
    EXPECT_TRUE(Lines().empty());

    // With two models the function registers nothing, although it is called in the same way.
    SceneNode two("Two");
    two.AddModel(new CountingModel);
    two.AddModel(new CountingModel);
    cBody::RegisterMaterialProperties(&two);
    EXPECT_FALSE(two.HasProperty("Material0"));

    // ids 3 to 22 only: slots from the twentieth on get no property
    SceneNode many("Many");
    CountingModel* wide = new CountingModel;
    wide->EnsureSlots(25);
    many.AddModel(wide);
    cBody::RegisterMaterialProperties(&many);
    // Slot 19 gets 19 + 3 = 22, the last id of the range; the model's other five slots, 20 to 24,
    // go without.
    EXPECT_EQ(many.FindProperty("Material19")->GetId(), 22);
    EXPECT_FALSE(many.HasProperty("Material20"));
}

TEST_F(BodyTree, ModelsAreOwnedAndSubtreesDeletedDepthFirst)
{
    int bodyDeaths = 0, modelDeaths = 0;
    SceneNode* top = new SceneNode("Top", world, &bodyDeaths);
    SceneNode* middle = new SceneNode("Middle", top, &bodyDeaths);
    new SceneNode("Leaf", middle, &bodyDeaths);
    top->AddModel(new CountingModel(&modelDeaths));
    middle->AddModel(new CountingModel(&modelDeaths));

    CountingModel* kept = new CountingModel(&modelDeaths);
    top->DisableSave();
    top->AddModel(kept);
    // Adding a model turns saving on again, even after it was switched off explicitly.
    EXPECT_TRUE(top->IsSaveEnabled());
    EXPECT_EQ(kept->GetOwner(), top);
    // The same model is now in the list twice. One removal takes out both entries, so only the
    // first model is left to count.
    top->AddModel(kept);
    top->RemoveModel(kept); // every occurrence, not deleted, still naming its owner
    EXPECT_EQ(top->GetModelCount(), 1);
    EXPECT_EQ(kept->GetOwner(), top);

    SceneNode::Destroy(top);
    // Top, Middle and Leaf make three. The two models still attached go with their bodies, while
    // the removed one does not and remains the test's to delete.
    EXPECT_EQ(bodyDeaths, 3);
    EXPECT_EQ(modelDeaths, 2);
    // Destroy also takes the body out of its parent's list, so World keeps no pointer to it.
    EXPECT_EQ(world->FindChild("Top"), nullptr);
    delete kept;
}

TEST_F(BodyTree, ShownChildrenAndSpawn)
{
    SceneNode* a = new SceneNode("A", world);
    SceneNode* b = new SceneNode("B", world);
    SceneNode* c = new SceneNode("C", world);
    b->SetVisible(false);
    c->SetFrozen(true);
    // True starts the walk at the first shown child and false goes on from the last one returned.
    // B is invisible and C is frozen, and either is enough to be left out, so A is followed by
    // null.
    EXPECT_EQ(world->NextShownChild(true), a);
    EXPECT_EQ(world->NextShownChild(false), nullptr);
    c->SetFrozen(false);
    EXPECT_EQ(world->NextShownChild(true), a);
    EXPECT_EQ(world->NextShownChild(false), c);
    a->SetFrozen(true);
    EXPECT_EQ(a->NextShownChild(true), nullptr); // a body that is not shown lists nothing

    // Reading the log empties it, so the single line counted below can come only from Spawn.
    Lines();
    // A body without a spawn function of its own answers with null and one log line that holds the
    // requested name; it does not stop the program.
    EXPECT_EQ(a->Spawn("Bee07"), nullptr);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot spawn Body 'Bee07'. Spawn function not implemented."), std::string::npos);
    EXPECT_NE(lines[0].find("A"), std::string::npos);
}

} // namespace
