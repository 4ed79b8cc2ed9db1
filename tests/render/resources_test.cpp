// The resource manager: lookups and loading on demand, the holders' entries, what a world load's clean-up
// destroys and spares, users of a texture or material that goes away, the two threads, and the
// "materiallist" record for the outside editor.
#include "ResourceFixture.h"

#include "core/cOstra.h"
#include "core/entry.h"
#include "render/cModel.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace
{

class ResourcesTest : public ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        StartRenderer();
        Lines();
    }
};

} // namespace

TEST_F(ResourcesTest, MaterialsAreLoadedOnDemandFromTheirScriptsOnce)
{
    // without loading nothing is asked of the disk or the log
    EXPECT_EQ(manager->GetMaterial("GAME/Stone", false), nullptr);
    EXPECT_TRUE(Lines().empty());

    // a missing script is reported on every request: nothing is remembered about the failure
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(manager->GetMaterial("GAME/Stone", true), nullptr);
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{
                      "ResourceManager[RESOURCEMANAGER]: Warning: Material 'GAME/Stone' not found."});
    }

    WriteFile("Data/Materials/GAME/Stone.vsc", "echo loading\r\n");
    cMaterial* stone = manager->GetMaterial("GAME/Stone", true);
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(stone->IsManaged());
    EXPECT_EQ(stone->GetParent(), manager);
    EXPECT_EQ(manager->FindChild("GAME/Stone"), stone);
    EXPECT_EQ(Matching(Lines(), "loading").size(), 1u);
    EXPECT_EQ(manager->GetMaterial("GAME/Stone", true), stone);
    EXPECT_TRUE(Matching(Lines(), "loading").empty()); // found, not run again

    // loading a name that exists is refused
    manager->LoadMaterial("GAME/Stone");
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"ResourceManager[RESOURCEMANAGER]: Warning: Cannot load material "
                                       "'GAME/Stone'. Name already exists."});
    EXPECT_EQ(manager->CreateMaterial("GAME/Stone"), nullptr);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"ResourceManager[RESOURCEMANAGER]: Warning: Cannot create material "
                                       "'GAME/Stone'. Name already exists."});
}

TEST_F(ResourcesTest, TexturesAreLoadedOnDemandAndOnlyThoseAreManaged)
{
    WriteVtx("Data/Textures/leaf.vtx", 8, 4, 0x80FF0000u);
    cTexture* leaf = manager->GetTexture("leaf", true);
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->IsManaged());
    EXPECT_EQ(leaf->GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_EQ(leaf->GetWidth(), 8);
    EXPECT_EQ(leaf->GetParent(), manager);
    EXPECT_EQ(manager->GetTexture("leaf", true), leaf);

    // a missing file still gives the texture, empty
    cTexture* missing = manager->GetTexture("nothing", true);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetWidth(), 0);

    // made directly: not managed, so no slot can hold it by an entry
    cTexture* made =
        manager->CreateTexture("made", 16, 16, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    EXPECT_FALSE(made->IsManaged());
    cModel model;
    Lines();
    EXPECT_EQ(manager->AllocateTexture(&model, 0, 0, made), nullptr);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{
                  "ResourceManager[RESOURCEMANAGER]: Warning: Cannot allocate texture 'made'. Not managed."});
}

TEST_F(ResourcesTest, AllocationsAreEntriesAndOneReleaseUndoesEqualOnes)
{
    cMaterial* material = manager->CreateMaterial("GAME/Bark");
    ASSERT_NE(material, nullptr);
    cModel a, b;
    EXPECT_EQ(manager->AllocateMaterial(&a, 0, material), material);
    EXPECT_EQ(manager->AllocateMaterial(&a, 0, material), material);
    EXPECT_EQ(manager->AllocateMaterial(&a, 1, material), material);
    EXPECT_EQ(manager->AllocateMaterial(&b, 0, material), material);
    EXPECT_EQ(material->GetAllocations().GetCount(), 4);
    manager->ReleaseMaterial(material, &a, 0);
    EXPECT_EQ(material->GetAllocations().GetCount(), 2);
    Lines();
    manager->ReleaseMaterial(material, &a, 0);
    EXPECT_EQ(
        Lines(),
        std::vector<std::string>{
            "ResourceManager[RESOURCEMANAGER]: Warning: Releasing non-allocated material 'GAME/Bark'."});
    manager->ReleaseMaterial(material, &a, 1);
    manager->ReleaseMaterial(material, &b, 0);
    EXPECT_EQ(material->GetAllocations().GetCount(), 0);

    WriteVtx("Data/Textures/bark.vtx", 2, 2, 0xFF000000u);
    cTexture* bark = manager->GetTexture("bark", true);
    manager->AllocateTexture(&a, 0, 1, bark);
    manager->AllocateTexture(&a, 0, 1, bark);
    manager->AllocateTexture(&a, 0, 2, bark);
    manager->ReleaseTexture(bark, &a, 0, 1);
    ASSERT_EQ(bark->GetModelAllocations().GetCount(), 1);
    EXPECT_EQ(bark->GetModelAllocations()[0].stage, 2);
    Lines();
    manager->ReleaseTexture(bark, &a, 0, 1);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{
                  "ResourceManager[RESOURCEMANAGER]: Warning: Releasing non-allocated texture 'bark'."});
    manager->ReleaseTexture(bark, &a, 0, 2);

    // a material that was never filed takes no entries
    cMaterial loose;
    EXPECT_EQ(manager->AllocateMaterial(&a, 0, &loose), nullptr);
    EXPECT_EQ(Matching(Lines(), "Cannot allocate material").size(), 1u);
}

TEST_F(ResourcesTest, WorldLoadCleanUpKeepsSystemHeldAndKeptResources)
{
    cModel model;
    WriteFile("Data/Materials/GAME/Held.vsc", "");
    WriteFile("Data/Materials/GAME/Unheld.vsc", "");
    WriteFile("Data/Materials/system/lower.vsc", "");
    model.SetSlotMaterial(0, "GAME/Held");
    manager->GetMaterial("GAME/Unheld", true);
    manager->GetMaterial("system/lower", true); // the prefix is compared exactly
    cMaterial* unusedSystem = manager->CreateMaterial("SYSTEM/extra");

    WriteVtx("Data/Textures/held.vtx", 2, 2, 0xFF000000u);
    model.SetSlotTextureByName(0, "held", 0);
    manager->CreateTexture("adjacent1", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    manager->CreateTexture("adjacent2", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    manager->CreateTexture("kept", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false)->SetKeep();
    // put on a slot directly: not managed, so no entry, yet the slot shows it
    cTexture* shown =
        manager->CreateTexture("shown", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    model.SetSlotTexture(0, shown, 3);
    Lines();

    manager->DestroyUnused();
    EXPECT_NE(Material("GAME/Held"), nullptr);
    EXPECT_EQ(Material("GAME/Unheld"), nullptr);
    EXPECT_EQ(Material("system/lower"), nullptr);
    EXPECT_EQ(Material("SYSTEM/extra"), unusedSystem);
    EXPECT_NE(Material("SYSTEM/default"), nullptr);
    EXPECT_EQ(manager->FindChild("GAME/Unheld"), nullptr);

    EXPECT_NE(Texture("held"), nullptr);
    EXPECT_EQ(Texture("adjacent1"), nullptr);
    EXPECT_EQ(Texture("adjacent2"), nullptr);
    EXPECT_NE(Texture("kept"), nullptr);
    EXPECT_EQ(Texture("shown"), shown);
    EXPECT_EQ(model.GetSlotTexture(0, 3), shown);
    EXPECT_EQ(manager->FindChild("adjacent1"), nullptr);

    // once the model lets go, the next clean-up frees what it held
    model.DestroyGeometry();
    Lines();
    manager->DestroyUnused();
    EXPECT_EQ(Material("GAME/Held"), nullptr);
    EXPECT_EQ(Texture("held"), nullptr);
    EXPECT_EQ(Texture("shown"), nullptr);
    EXPECT_NE(Texture("kept"), nullptr);
}

TEST_F(ResourcesTest, UsersNeverPointAtATextureThatIsGone)
{
    cModel model;
    WriteVtx("Data/Textures/bark.vtx", 2, 2, 0xFF0000FFu);
    model.SetSlotMaterial(0, "SYSTEM/lighted");
    model.SetSlotTextureByName(0, "bark", 1);
    cTexture* direct =
        manager->CreateTexture("direct", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    model.SetSlotTexture(0, direct, 2);
    cMaterial* material = manager->CreateMaterial("GAME/Panel");
    material->SetStageTexture(3, direct);
    direct->GetMaterialAllocations().Add(TextureMaterialAllocation{material, 3});

    // replacing a name keeps the object: every holder sees the new content
    cTexture* bark = Texture("bark");
    WriteVtx("Data/Textures/bark.vtx", 16, 16, 0xFF00FF00u);
    EXPECT_EQ(manager->LoadTexture("bark"), bark);
    EXPECT_EQ(bark->GetWidth(), 16);
    EXPECT_TRUE(bark->IsManaged()); // its holders' entries stay good
    EXPECT_EQ(manager->CreateTexture("direct", 8, 8, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, true),
              direct);
    EXPECT_EQ(direct->GetWidth(), 8);
    EXPECT_TRUE(direct->HasChannelData());

    // destroying one detaches its slots and stages first
    manager->DestroyTexture("bark");
    EXPECT_EQ(Texture("bark"), nullptr);
    EXPECT_EQ(model.GetSlotTexture(0, 1), nullptr);
    manager->DestroyTexture("direct");
    EXPECT_EQ(model.GetSlotTexture(0, 2), nullptr);
    EXPECT_EQ(material->GetStageTexture(3), nullptr);

    // and the commands that destroy everything leave nothing dangling either
    manager->CreateTexture("again", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    model.SetSlotTexture(0, Texture("again"), 4);
    interpreter->Execute(manager, "DestroyAllTextures");
    EXPECT_EQ(model.GetSlotTexture(0, 4), nullptr);
    EXPECT_EQ(manager->GetTextures().GetCount(), 0);
    model.DestroyGeometry();
}

TEST_F(ResourcesTest, SlotsWithoutAManagedMaterialLetGoOfATextureThatIsGone)
{
    cMaterial unfiled;
    for (bool withMaterial : {false, true})
    {
        cModel model;
        if (withMaterial) model.AssignSlotMaterial(0, &unfiled);
        cTexture* plain =
            manager->CreateTexture("plain", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
        model.SetSlotTexture(0, plain, 1);
        model.SetSlotTexture(0, plain, 1); // shown once, however often it is put there
        EXPECT_EQ(plain->GetSlotUsers().GetCount(), 1);
        Lines();

        // shown, so the clean-up after a world load spares it
        manager->DestroyUnused();
        EXPECT_EQ(Texture("plain"), plain) << withMaterial;
        EXPECT_EQ(model.GetSlotTexture(0, 1), plain);

        // destroyed by name, it is taken off the slot first
        manager->DestroyTexture("plain");
        EXPECT_EQ(Texture("plain"), nullptr);
        EXPECT_EQ(model.GetSlotTexture(0, 1), nullptr) << withMaterial;

        // and once the slot lets go, the clean-up frees it
        plain = manager->CreateTexture("plain", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
        model.SetSlotTexture(0, plain, 1);
        model.ReleaseSlotTexture(0, 1);
        EXPECT_EQ(plain->GetSlotUsers().GetCount(), 0);
        manager->DestroyUnused();
        EXPECT_EQ(Texture("plain"), nullptr) << withMaterial;
        model.ReleaseSlotMaterial(0);
    }
}

TEST_F(ResourcesTest, MaterialDestructionAndItsUsers)
{
    cModel model;
    model.SetSlotMaterial(0, "SYSTEM/blended");
    cMaterial* blended = Material("SYSTEM/blended");
    ASSERT_EQ(model.GetSlotMaterial(0), blended);
    Lines();

    EXPECT_FALSE(manager->DestroyMaterial("SYSTEM/blended", false));
    EXPECT_FALSE(manager->DestroyMaterial("GAME/None", false));
    cMaterial loose;
    EXPECT_FALSE(manager->DestroyMaterialObject(&loose, false));
    const std::vector<std::string> refusals = {
        "ResourceManager[RESOURCEMANAGER]: Warning: Cannot destroy material 'SYSTEM/blended'. Still "
        "allocated.",
        "ResourceManager[RESOURCEMANAGER]: Warning: Cannot destroy material 'GAME/None'. Material not found.",
        "ResourceManager[RESOURCEMANAGER]: Warning: Cannot destroy material '" +
            std::string(loose.GetName().CStr()) + "'. Not managed.",
    };
    EXPECT_EQ(Lines(), refusals);

    // every unheld one goes, the built-in set included; the held one stays with one warning
    interpreter->Execute(manager, "DestroyAllMaterials");
    EXPECT_EQ(MaterialNames(), std::vector<std::string>{"SYSTEM/blended"});
    EXPECT_EQ(Matching(Lines(), "Still allocated.").size(), 1u);

    // by force the model's slot lets go first, so it never draws with a dead material
    EXPECT_TRUE(manager->DestroyMaterialObject(blended, true));
    EXPECT_EQ(model.GetSlotMaterial(0), nullptr);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"ResourceManager[RESOURCEMANAGER]: Warning: Material 'SYSTEM/blended' "
                                       "still allocated. Destroying by force."});
    EXPECT_EQ(manager->GetMaterials().GetCount(), 0);
}

TEST_F(ResourcesTest, AddingUnderATakenNameLeavesTheMaterialUnmanaged)
{
    cMaterial* mine = NEW cMaterial;
    manager->AddMaterial(mine, "SYSTEM/default");
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "ResourceManager: Cannot add material 'SYSTEM/default'. Name already exists.",
                  "ResourceManager[RESOURCEMANAGER]: Warning: Cannot add material 'SYSTEM/default'. Name "
                  "already exists."}));
    EXPECT_FALSE(mine->IsManaged());
    EXPECT_NE(Material("SYSTEM/default"), mine);
    EXPECT_EQ(manager->FindChild("SYSTEM/default1"), mine);
    manager->RemoveChild(mine);
    delete mine;

    // one left among the children goes with the manager (the sanitizer's leak check sees it otherwise)
    struct Counted : cMaterial
    {
        int* deaths;
        explicit Counted(int* counter) : deaths(counter) {}
        ~Counted() override { ++*deaths; }
    };
    int deaths = 0;
    manager->AddMaterial(NEW Counted(&deaths), "SYSTEM/blended");
    renderer->Shutdown();
    EXPECT_EQ(deaths, 1);
}

TEST_F(ResourcesTest, AMaterialAndATextureOfOneNameAreBothFoundByIt)
{
    cMaterial* material = manager->CreateMaterial("GAME/Twin");
    cTexture* texture =
        manager->CreateTexture("GAME/Twin", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    cTexture* other =
        manager->CreateTexture("SYSTEM/default", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    EXPECT_EQ(Matching(Lines(), "is not listed among this module's children").size(), 2u);
    // each keeps the name it was asked for, so its own list finds it
    EXPECT_EQ(std::string(texture->GetName().CStr()), "GAME/Twin");
    EXPECT_EQ(Material("GAME/Twin"), material);
    EXPECT_EQ(Texture("GAME/Twin"), texture);
    EXPECT_EQ(Texture("SYSTEM/default"), other);
    EXPECT_EQ(manager->FindChild("GAME/Twin"), material);
    EXPECT_EQ(texture->GetParent(), manager);
    manager->DestroyTexture("GAME/Twin");
    EXPECT_EQ(Texture("GAME/Twin"), nullptr);
    EXPECT_EQ(manager->FindChild("GAME/Twin"), material);
    EXPECT_TRUE(manager->DestroyMaterial("GAME/Twin", false));

    // the other way round: a material named as a texture
    manager->CreateTexture("moss", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    cMaterial* moss = manager->CreateMaterial("moss");
    ASSERT_NE(moss, nullptr);
    EXPECT_EQ(Material("moss"), moss);
    EXPECT_EQ(moss->GetParent(), manager);

    // whichever of a pair goes, the one kept out takes its place among the children, so paths reach it
    manager->DestroyTexture("moss");
    EXPECT_EQ(manager->FindChild("moss"), moss);
    EXPECT_EQ(manager->FindSubmodule("moss"), moss);
    cMaterial* twin = manager->CreateMaterial("Twin");
    cTexture* twinTexture =
        manager->CreateTexture("Twin", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
    EXPECT_EQ(manager->FindChild("Twin"), twin);
    EXPECT_TRUE(manager->DestroyMaterial("Twin", false));
    EXPECT_EQ(manager->FindChild("Twin"), twinTexture);
    EXPECT_EQ(std::string(twinTexture->GetName().CStr()), "Twin");
    manager->DestroyTexture("Twin");
    EXPECT_EQ(manager->FindChild("Twin"), nullptr);
}

TEST_F(ResourcesTest, TheJobThreadWaitsWhileTheFrameWalksTheLists)
{
    std::atomic<bool> done{false};
    std::thread loader;
    {
        cResourceManager::cListLock hold(manager);
        loader = std::thread(
            [&]
            {
                manager->CreateMaterial("GAME/FromTheJob");
                manager->CreateTexture("fromthejob", 4, 4, TEXTUREFORMAT_A8R8G8B8, TEXTUREKIND_NORMAL, false);
                done = true;
            });
        // the walk sees the lists as they were while it holds the lock
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
        EXPECT_EQ(manager->GetMaterials().GetCount(), 32);
    }
    loader.join();
    EXPECT_TRUE(done);
    EXPECT_NE(Material("GAME/FromTheJob"), nullptr);
    EXPECT_NE(Texture("fromthejob"), nullptr);
}

TEST_F(ResourcesTest, SpawnFindsNoGeneratorClass)
{
    EXPECT_EQ(manager->Spawn("terrain", "FractalTerrain"), nullptr);
    interpreter->Execute(manager, "Spawn other FractalTerrain");
    const std::string line =
        "ResourceManager[RESOURCEMANAGER]: Warning: ResourceManager: Cannot spawn generator. "
        "Generator class 'FractalTerrain' not found.";
    EXPECT_EQ(Lines(), (std::vector<std::string>{line, line}));
    interpreter->Execute(manager, "Despawn other");
    interpreter->Execute(manager, "DespawnAll");
    EXPECT_TRUE(Lines().empty());
}

// the outside editor, played by a window of this process under the editor's caption
namespace
{
std::vector<std::string> gRecords;

LRESULT CALLBACK EditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    gRecords.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
    return 1;
}
} // namespace

TEST(MaterialList, RecordHoldsTheNamesInOrder)
{
    auto old = std::filesystem::current_path();
    auto folder = std::filesystem::temp_directory_path() / ("ostra_materiallist_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data");
    std::filesystem::current_path(folder);
    cOstra application;
    gWindowProcedure = WindowProc;
    application.Init();
    ASSERT_TRUE(application.IsInitialized());
    cResourceManager* resources = cRenderer::GetRenderer()->GetResourceManager();
    ASSERT_NE(resources, nullptr);

    WNDCLASSA wc{};
    wc.lpfnWndProc = EditorProc;
    wc.lpszClassName = "OstraEditor";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND editor = CreateWindowExA(0, "OstraEditor", "OstraEditor - Morvane", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(editor, nullptr);
    auto Last = [&](const std::string& kind)
    {
        for (auto it = gRecords.rbegin(); it != gRecords.rend(); ++it)
            if (it->compare(0, kind.size() + 1, std::string(kind.c_str(), kind.size() + 1)) == 0) return *it;
        return std::string();
    };

    // nothing but the header when there are no materials (forced: the GUI's faders and pointer hold theirs)
    resources->DestroyAllMaterials(true);
    gRecords.clear();
    resources->SendMaterialList();
    std::string record = Last("materiallist");
    ASSERT_EQ(record.size(), 64u);

    // each name in name order with CR LF, and no NUL after the last
    resources->CreateMaterial("SYSTEM/default");
    resources->CreateMaterial("SYSTEM/blended");
    resources->SendMaterialList();
    record = Last("materiallist");
    ASSERT_EQ(record.size(), 64u + 32u);
    EXPECT_EQ(record.substr(64), "SYSTEM/blended\r\nSYSTEM/default\r\n");

    // a list longer than a record holds keeps whole names and says how many were left out
    std::string longName(1000, 'n');
    for (int i = 0; i < 140; i++)
        resources->CreateMaterial((longName + std::to_string(100 + i)).c_str());
    resources->SendMaterialList();
    record = Last("materiallist");
    ASSERT_LE(record.size(), size_t(cOstra::kEditorBufferSize));
    EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
    std::string warning = Last("consoleoutput");
    EXPECT_NE(warning.find("Material list too long for the editor;"), std::string::npos)
        << warning.substr(64);

    DestroyWindow(editor);
    UnregisterClassA("OstraEditor", nullptr);
    application.Shutdown();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}
