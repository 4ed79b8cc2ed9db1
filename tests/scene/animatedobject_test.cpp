// Animated objects built by hand, as the loader builds them: node lookup, the transform pass that puts every
// bone before the meshes, materials by slot, colours, fades and forced re-skinning, and unloading.
#include "scene/cAnimatedObject.h"

#include "scene/cSkin.h"
#include "tests/render/ResourceFixture.h"

#include <cstring>

namespace
{

class AnimatedObjects : public ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        StartRenderer();
        object = new cAnimatedObject;
        object->SetName("Object");
    }
    void TearDown() override
    {
        delete object;
        ResourceTest::TearDown();
    }

    cBone* Node(const char* name, cModule* parent)
    {
        cBone* bone = new cBone;
        bone->SetName(name);
        if (parent) bone->Attach(parent);
        object->AddNode(bone);
        return bone;
    }

    // a mesh node holding a skin of one vertex at (1, 0, 0) weighted fully to the bone
    cSkin* Mesh(const char* name, cModule* parent, cBone* bone, int slots = 1)
    {
        cBone* node = Node(name, parent);
        cSkin* skin = new cSkin;
        node->AddModel(skin);
        skin->AddVertex(1, 0, 0);
        skin->SetVertexCount(1, true);
        std::memset(skin->GetVertexData(), 0, 36);
        skin->EnsureSlots(slots);
        if (bone)
        {
            skin->AssignWeight(0, bone, 1);
            skin->EnableSkinning();
        }
        return skin;
    }

    static float VertexX(cSkin* skin)
    {
        float x;
        std::memcpy(&x, skin->GetVertexData(), 4);
        return x;
    }

    cAnimatedObject* object = nullptr;
};

TEST_F(AnimatedObjects, ConstructedEmptyAndUnsaved)
{
    EXPECT_EQ(std::string(object->GetType().CStr()), "ANIMATEDOBJECT");
    EXPECT_FALSE(object->IsSaveEnabled());
    EXPECT_FLOAT_EQ(object->GetModelScale(), 1);
    object->EnableSave();
    object->Unload(); // empty: only the save flag changes
    EXPECT_FALSE(object->IsSaveEnabled());
    EXPECT_EQ(object->GetNodeCount(), 0);
}

TEST_F(AnimatedObjects, FindNodeTakesTheFirstOfEqualNames)
{
    cBone* first = Node("Wing", object);
    Node("Wing", nullptr); // a second one, kept out of the tree
    Node("Wings", object);
    EXPECT_EQ(object->FindNode("Wing"), first);
    EXPECT_EQ(object->FindNode(cString("Wing")), first);
    EXPECT_EQ(object->FindNode("Win"), nullptr);
    EXPECT_EQ(object->FindNode(""), nullptr);
    EXPECT_EQ(object->FindNode(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(AnimatedObjects, BonesAreTransformedBeforeTheMeshesUnderTheObject)
{
    // the mesh's name sorts before the bone's, so plain child order would skin with last frame's pose
    cBone* bone = Node("Zbone", object);
    bone->GetTrack(0)->SetPositionKey(0, cVector3(0, 0, 0));
    bone->GetTrack(0)->SetPositionKey(1, cVector3(10, 0, 0));
    cSkin* skin = Mesh("Amesh", object, bone);
    object->UpdateTransform(cMatrix4(), false);
    EXPECT_TRUE(object->IsBindTaken());
    EXPECT_TRUE(skin->IsBaked());

    object->PlayAnimation(0);
    for (float t : {0.25f, 0.5f})
    {
        object->Update(0.01f, 0.25f);
        object->UpdateTransform(cMatrix4(), true);
        EXPECT_FLOAT_EQ(VertexX(skin), 1 + 10 * t) << t;
    }
}

TEST_F(AnimatedObjects, KilledOrFrozenObjectsAreNotTransformed)
{
    cBone* bone = Node("Bone", object);
    object->SetPositionXYZ(5, 0, 0);
    object->SetFrozen(true);
    object->UpdateTransform(cMatrix4(), true);
    EXPECT_FALSE(bone->IsBindTaken());
    object->SetFrozen(false);
    object->UpdateTransform(cMatrix4(), true);
    EXPECT_FLOAT_EQ(bone->GetWorldPosition().x, 5);
    EXPECT_FLOAT_EQ(bone->GetSkeletonMatrix().m[12], 0); // relative to the object
}

TEST_F(AnimatedObjects, EveryMoveReachesTheWorldMatricesOfTheNodes)
{
    // Holder > Object > Arm > Hand, and the mesh node Body under the object
    cBody* holder = new cBody;
    object->Attach(holder);
    cBone* arm = Node("Arm", object);
    cBone* hand = Node("Hand", arm);
    Mesh("Body", object, arm);
    cBone* body = object->FindNode("Body");
    arm->GetTrack(0)->SetPositionKey(0, cVector3(0, 1, 0));
    arm->GetTrack(0)->SetPositionKey(1, cVector3(0, 3, 0));
    hand->SetPositionXYZ(2, 0, 0);
    body->SetPositionXYZ(0, 0, -1);
    holder->UpdateTransform(cMatrix4(), true);
    object->PlayAnimation(0);

    struct Case
    {
        const char* what;
        void (*move)(cBody* holder, cAnimatedObject* object, cBone* arm);
    } cases[] = {
        {"holder moved", [](cBody* h, cAnimatedObject*, cBone*) { h->SetPositionXYZ(7, 0, 0); }},
        {"object turned", [](cBody*, cAnimatedObject* o, cBone*) { o->SetDirection(cVector3(1, 0, 1)); }},
        {"arm animated", [](cBody*, cAnimatedObject* o, cBone*) { o->Update(0.01f, 0.5f); }},
        {"arm placed by hand", [](cBody*, cAnimatedObject*, cBone* a) { a->SetPositionXYZ(0, 0, 4); }},
        {"object frozen while the holder moved",
         [](cBody* h, cAnimatedObject* o, cBone*)
         {
             o->SetFrozen(true);
             h->SetPositionXYZ(0, -5, 0);
             h->UpdateTransform(cMatrix4(), true);
             o->SetFrozen(false);
         }},
    };
    for (const Case& c : cases)
    {
        c.move(holder, object, arm);
        holder->UpdateTransform(cMatrix4(), true);
        const cMatrix4 objectWorld =
            cMatrix4::MultiplyAffine(object->GetLocalMatrix(), holder->GetWorldMatrix());
        const cMatrix4 armWorld = cMatrix4::MultiplyAffine(arm->GetLocalMatrix(), objectWorld);
        EXPECT_TRUE(cMatrix4::SameBits(object->GetWorldMatrix(), objectWorld)) << c.what;
        EXPECT_TRUE(cMatrix4::SameBits(arm->GetWorldMatrix(), armWorld)) << c.what;
        EXPECT_TRUE(cMatrix4::SameBits(hand->GetWorldMatrix(),
                                       cMatrix4::MultiplyAffine(hand->GetLocalMatrix(), armWorld)))
            << c.what;
        EXPECT_TRUE(cMatrix4::SameBits(body->GetWorldMatrix(),
                                       cMatrix4::MultiplyAffine(body->GetLocalMatrix(), objectWorld)))
            << c.what;
    }
    holder->RemoveChild(object);
    delete holder;
}

TEST_F(AnimatedObjects, NodesLoadedIntoAnObjectTransformedEmptyAreTransformed)
{
    // an entity's object takes part in the passes before its model is loaded, and again after an unload
    cBody* holder = new cBody;
    object->Attach(holder);
    object->SetPositionXYZ(0, 4, 0);
    holder->UpdateTransform(cMatrix4(), true);
    for (int load = 0; load < 2; load++)
    {
        cBone* bone = Node("Bone", object);
        bone->SetPositionXYZ(1, 0, 0);
        cSkin* skin = Mesh("Mesh", object, bone);
        holder->UpdateTransform(cMatrix4(), true);
        EXPECT_FLOAT_EQ(bone->GetWorldPosition().x, 1) << load;
        EXPECT_FLOAT_EQ(bone->GetWorldPosition().y, 4) << load;
        EXPECT_FLOAT_EQ(object->FindNode("Mesh")->GetWorldPosition().y, 4) << load;
        EXPECT_TRUE(skin->IsDrawPending(0)) << load;
        object->Unload();
        holder->UpdateTransform(cMatrix4(), true);
    }
    // emptied, it still follows its holder and its own place, and no frozen one moves
    struct Step
    {
        float holderX, objectZ;
        bool frozen;
        float x, z;
    } steps[] = {{2, 0, false, 2, 0}, {2, 5, false, 2, 5}, {3, 6, true, 2, 5}, {3, 6, false, 3, 6}};
    for (const Step& step : steps)
    {
        holder->SetPositionXYZ(step.holderX, 0, 0);
        object->SetPositionXYZ(0, 4, step.objectZ);
        object->SetFrozen(step.frozen);
        holder->UpdateTransform(cMatrix4(), true);
        EXPECT_FLOAT_EQ(object->GetWorldPosition().x, step.x) << step.holderX << step.frozen;
        EXPECT_FLOAT_EQ(object->GetWorldPosition().z, step.z) << step.holderX << step.frozen;
    }
    holder->RemoveChild(object);
    delete holder;
}

TEST_F(AnimatedObjects, MaterialsReachEveryMeshSlotAndSlotNamesPickMeshes)
{
    cBone* bone = Node("Bone", object);
    cSkin* body = Mesh("Body", object, nullptr, 2);
    cSkin* leaf = Mesh("Leaf", bone, nullptr, 1);
    body->SetSlotName(0, "bark");
    body->SetSlotName(1, "petal");
    leaf->SetSlotName(0, "bark");

    object->SetMaterialByName("SYSTEM/zblended");
    for (cSkin* skin : {body, leaf})
        for (int s = 0; s < skin->GetSlotCount(); s++)
            EXPECT_EQ(std::string(skin->GetSlotMaterialName(s).CStr()), "SYSTEM/zblended");
    EXPECT_EQ(bone->GetModelCount(), 0); // plain bones stay as they are

    object->SetSlotMaterial("petal", "SYSTEM/lighted");
    EXPECT_EQ(std::string(body->GetSlotMaterialName(1).CStr()), "SYSTEM/lighted");
    EXPECT_EQ(std::string(body->GetSlotMaterialName(0).CStr()), "SYSTEM/zblended");
    EXPECT_EQ(std::string(leaf->GetSlotMaterialName(0).CStr()), "SYSTEM/zblended");
}

TEST_F(AnimatedObjects, ColoursFadesAndRefreshReachTheFirstModelOfEveryNode)
{
    cBone* bone = Node("Bone", object);
    cSkin* a = Mesh("A", object, bone);
    cSkin* b = Mesh("B", object, bone);
    object->UpdateTransform(cMatrix4(), true);

    object->FadeTo(0, 2.0f); // none is sent as transparent black
    EXPECT_EQ(a->GetFadeTarget(), 0x01000000u);
    EXPECT_FLOAT_EQ(b->GetFadeDuration(), 2.0f);
    object->SetColor(0x80FF0000);
    EXPECT_EQ(a->GetColor(), 0x80FF0000u);
    EXPECT_FLOAT_EQ(a->GetFadeDuration(), 0); // the fade is cancelled
    EXPECT_TRUE(b->IsDirty());

    object->RefreshSkin();
    EXPECT_TRUE(a->IsSkinningForced());
    object->UpdateTransform(cMatrix4(), true); // no bone plays, yet both skin
    EXPECT_FALSE(a->IsSkinningForced());
    EXPECT_FALSE(b->IsSkinningForced());
}

TEST_F(AnimatedObjects, UnloadDeletesTheTreeAndTheNodesOutsideIt)
{
    cBone* bone = Node("Bone", object);
    Node("Child", bone);
    cBone* loose = Node("Loose", nullptr);
    Node("LooseChild", loose);
    object->EnableSave();
    object->Unload();
    EXPECT_EQ(object->GetChildCount(), 0);
    EXPECT_EQ(object->GetNodeCount(), 0);
    EXPECT_FALSE(object->IsSaveEnabled());
    Node("Again", object); // a new load may follow; the destructor deletes it
}

// a body that owns an animated object among its children deletes it with its bones, the tree and the nodes
// outside it, whether the body goes at once or empties its children first
TEST_F(AnimatedObjects, ABodyDeletesAnAnimatedObjectChildWithItsNodes)
{
    for (bool childrenFirst : {false, true})
    {
        SCOPED_TRACE(childrenFirst);
        cBody* holder = new cBody;
        holder->SetName("Holder");
        cBody* middle = new cBody;
        middle->SetName("Middle");
        middle->Attach(holder);
        object->Attach(middle);
        cBone* bone = Node("Bone", object);
        Mesh("Mesh", bone, bone);
        Node("Loose", nullptr);
        object = new cAnimatedObject; // the fixture's own, for its tear-down
        if (childrenFirst)
        {
            holder->DeleteChildren();
            EXPECT_EQ(holder->GetChildCount(), 0);
        }
        delete holder;
    }
}

} // namespace
