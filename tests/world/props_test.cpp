// Static props showing the model their "Model" names, and particle holders carrying the world's systems.
#include "WorldFixture.h"

#include "core/cGroup.h"
#include "scene/cAnimatedObject.h"
#include "scene/cParticleSystem.h"
#include "tests/support/SavedScript.h"
#include "tests/support/ScratchFolder.h"
#include "world/ceAnimated.h"
#include "world/ceCamera.h"
#include "world/ceParticleHolder.h"
#include "world/ceStatic.h"

#include <cstring>
#include <memory>

namespace
{
// one triangle under a mesh node, in the exporter's text form
void WriteModel(const std::filesystem::path& file, const char* mesh)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << "*MESH " << mesh << "\r\n*PARENT Scene_Root\r\n*VERTICES 3\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n"
        << "*NORMALS\r\n0 0 1\r\n*INDICES 1\r\n0 1 2\r\n";
}
} // namespace

class PropTest : public WorldTest
{
protected:
    void SetUp() override
    {
        // the data folder is there before the game starts, as beside the program
        folder = std::make_unique<ScratchFolder>("ostra_props_",
                                                 std::initializer_list<const char*>{"Data/Models"});
        WriteModel(folder->Path() / "Data/Models/Props/rock.v3dt", "Rock");
        WriteModel(folder->Path() / "Data/Models/Props/bench.v3dt", "Bench");
        WorldTest::SetUp();
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        folder.reset();
    }
    std::unique_ptr<ScratchFolder> folder;
};

TEST_F(PropTest, ModelLoadsTheNamedModelAndReplacesItWhenWrittenAgain)
{
    Load({"SpawnEntity Stone STATIC"});
    RunSaved(cInterpreter::Get(), world, "> Stone\r\n\tsp Model \"Props/rock\"\r\n\t<\r\n");
    ceStatic* stone = dynamic_cast<ceStatic*>(world->FindEntity("Stone"));
    ASSERT_NE(stone, nullptr);
    cAnimatedObject* model = stone->GetModelObject();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetParent(), stone);
    ASSERT_NE(model->FindNode("Rock"), nullptr);
    EXPECT_TRUE(model->IsSaveEnabled()); // found its file

    stone->SetStringProperty("Model", "Props/bench");
    EXPECT_EQ(model->FindNode("Rock"), nullptr); // unloaded first
    EXPECT_NE(model->FindNode("Bench"), nullptr);
    EXPECT_EQ(model->GetNodeCount(), 1);
    EXPECT_EQ(stone->GetModelObject(), model);
}

TEST_F(PropTest, AModelOfZeroOrNothingShowsNothingAndZeroIsSavedAsIs)
{
    Load();
    for (const char* none : {"0", ""})
    {
        ceStatic* stone = Spawn<ceStatic>("Stone", "STATIC");
        ASSERT_NE(stone, nullptr);
        stone->SetStringProperty("Model", "Props/rock");
        stone->SetStringProperty("Model", none);
        EXPECT_EQ(stone->GetModelObject()->GetNodeCount(), 0) << none;
        EXPECT_FALSE(stone->GetModelObject()->IsSaveEnabled()) << none;
        EXPECT_EQ(stone->GetStringProperty("Model"), cString(none));
        world->DespawnBody(stone);
    }
    ceStatic* stone = Spawn<ceStatic>("Stone", "STATIC");
    stone->SetStringProperty("Model", "0");
    std::string saved = stone->SaveScript("", true).CStr();
    EXPECT_NE(saved.find("sp \"Model\" \"0\""), std::string::npos) << saved;
    Logged();
    // before Init there is no model object, and a commit does nothing
    ceStatic loose;
    loose.SetStringProperty("Model", "Props/rock");
    EXPECT_EQ(loose.GetModelObject(), nullptr);
}

TEST_F(PropTest, AnAnimatedPropPlaysItsPropsModelObject)
{
    Load();
    ceAnimated* windmill = Spawn<ceAnimated>("Windmill", "ANIMATED");
    ASSERT_NE(windmill, nullptr);
    ASSERT_NE(windmill->GetModelObject(), nullptr);
    windmill->SetStringProperty("Model", "Props/bench");
    EXPECT_NE(windmill->GetModelObject()->FindNode("Bench"), nullptr);
}

TEST_F(WorldTest, ParticleHoldersJoinTheirGroupWhenSpawnedAndAreFoundByName)
{
    Load(); // the world's own presets are there already; this holder's name is none of theirs
    const cNamedList& holders = cInterpreter::Get()->GetGroup("ParticleHolders")->GetMembers();
    int before = holders.GetCount();
    cParticleSystem* smoke = new cParticleSystem();
    ceParticleHolder* holder = dynamic_cast<ceParticleHolder*>(world->SpawnParticleHolder("ps_puff", smoke));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holders.GetCount(), before + 1);
    EXPECT_EQ(holder->GetParticleSystem(), smoke);
    EXPECT_EQ(smoke->GetOwner(), holder);
    EXPECT_EQ(world->GetParticleSystem("ps_puff"), smoke);

    // a taken name is made unique, and the system is then not found under the name asked for
    cParticleSystem* second = new cParticleSystem();
    cBody* twin = world->SpawnParticleHolder("ps_puff", second);
    ASSERT_NE(twin, nullptr);
    EXPECT_STRNE(twin->GetName().CStr(), "ps_puff");
    EXPECT_EQ(world->GetParticleSystem("ps_puff"), smoke);
    EXPECT_EQ(world->GetParticleSystem(twin->GetName()), second);

    // a holder without a system and a prop of that name give none
    world->SpawnParticleHolder("ps_empty", nullptr);
    EXPECT_EQ(world->GetParticleSystem("ps_empty"), nullptr);
    world->SpawnEntity("ps_stone", "STATIC");
    EXPECT_EQ(world->GetParticleSystem("ps_stone"), nullptr);

    // the holder's system goes with it, and it leaves the group
    world->DespawnEntity("ps_puff");
    EXPECT_EQ(holders.GetCount(), before + 2);
    EXPECT_EQ(holders.Find("ps_puff"), nullptr);
    EXPECT_EQ(world->GetParticleSystem("ps_puff"), nullptr);
}

TEST_F(WorldTest, EveryHoldersSystemFacesTheCameraOfThePreviousFrame)
{
    Load(); // the six presets' holders
    cParticleSystem* extra = new cParticleSystem();
    world->SpawnParticleHolder("ps_puff", extra);
    world->SpawnParticleHolder("ps_empty", nullptr); // skipped
    ceCamera* camera = world->GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetPosition(cVector3(3, -40, -90));
    camera->SetRotation(cVector3(0.4f, -0.7f, 0));
    for (int frame = 0; frame < 3; frame++)
    {
        // the previous frame's matrix: the camera is placed after the views
        cMatrix4 seen = camera->GetWorldMatrix();
        world->Update(0.016f, 0.016f);
        cParticleSystem reference;
        reference.SetViewMatrix(seen);
        const cNamedList& holders = cInterpreter::Get()->GetGroup("ParticleHolders")->GetMembers();
        int faced = 0;
        for (int i = 0; i < holders.GetCount(); i++)
        {
            ceParticleHolder* holder = dynamic_cast<ceParticleHolder*>(static_cast<cModule*>(holders[i]));
            cParticleSystem* system = holder ? holder->GetParticleSystem() : nullptr;
            if (!system) continue;
            faced++;
            for (auto axis :
                 {&cParticleSystem::GetRight, &cParticleSystem::GetUp, &cParticleSystem::GetForward})
                EXPECT_EQ(std::memcmp(&(system->*axis)(), &(reference.*axis)(), sizeof(cVector3)), 0)
                    << holder->GetName().CStr() << " frame " << frame;
        }
        EXPECT_EQ(faced, 7);
    }
}
