// The model tool: its recipes loaded through the game's own model and animation loaders, the axes and
// windings it writes, its refusals, and every sample model of the build loading without a message.
#include "ToolRun.h"

#include "tests/scene/ModelFixture.h"

#include <algorithm>
#include <cmath>

namespace
{

struct Point
{
    float x, y, z;
};

class ModelTool : public ModelFiles
{
protected:
    // runs modelmake on the recipe, writing Data/Models/<name>.v3dt (and .vant); its exit code
    int Make(const std::string& name, const std::string& recipe, bool animation = false)
    {
        WriteFile(name + ".model", recipe);
        std::filesystem::create_directories(folder / "Data" / "Models");
        std::string out = (folder / "Data" / "Models" / name).string();
        std::string command = toolrun::Quote(toolrun::Tool("modelmake")) + " " +
                              toolrun::Quote((folder / (name + ".model")).string()) + " " +
                              toolrun::Quote(out + ".v3dt") +
                              (animation ? " " + toolrun::Quote(out + ".vant") : "") + " 2>" +
                              toolrun::Quote((folder / "errors.txt").string());
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // the loaded tree as Describe prints it, without the skinning records of meshes that are not skinned:
    // a text load keeps them from its vertex rows and the binary form has none, and nothing reads them
    static std::string Tree(cAnimatedObject* object)
    {
        std::istringstream in(Describe(object));
        std::string out;
        for (std::string line; std::getline(in, line);)
            out += (line.rfind("  skinned 0", 0) == 0 ? line.substr(0, line.find(" records")) : line) + "\n";
        return out;
    }

    // where the game draws a vertex: the object's turn from the exporter's axes, (x, y, z) to (x, z, -y)
    static Point World(const float* p) { return {p[0], p[2], -p[1]}; }
};

TEST_F(ModelTool, ShapesLandWhereTheRecipeSaysAndFaceOutwards)
{
    ASSERT_EQ(Make("shapes", R"(# one of each shape, up being z
bone hinge
at 4 5 6
mesh solid
slot stone
colour 10 20 30 40
box 1 2 3 2 4 6
slot rock
sphere 0 0 10 1 8
cylinder 5 0 0 1 2 8
lathe -5 0 6 0 0 1 1 2 0.5 3 0
)"),
              0);
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "shapes");
    EXPECT_TRUE(Lines().empty());
    cBone* hinge = object->FindNode("hinge");
    cSkin* solid = SkinOf(object->FindNode("solid"));
    ASSERT_TRUE(hinge && solid);
    Point at = World(&hinge->GetLocalMatrix().m[12]);
    EXPECT_FLOAT_EQ(at.x, 4);
    EXPECT_FLOAT_EQ(at.y, 5);
    EXPECT_FLOAT_EQ(at.z, -6); // the engine's up is -z

    // the box's 24 corners span the recipe's box, up turned to -z
    Point lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < 24; v++)
    {
        Point p = World(VertexOf(solid, v).position);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    EXPECT_FLOAT_EQ(lo.x, 0);
    EXPECT_FLOAT_EQ(hi.x, 2);
    EXPECT_FLOAT_EQ(lo.y, 0);
    EXPECT_FLOAT_EQ(hi.y, 4);
    EXPECT_FLOAT_EQ(lo.z, -6);
    EXPECT_FLOAT_EQ(hi.z, 0);
    EXPECT_EQ(VertexOf(solid, 0).colour, 0x280A141Eu); // A R G B

    // every triangle of every slot winds so that its face points along its vertices' normals
    ASSERT_EQ(solid->GetSlotCount(), 2);
    EXPECT_EQ(std::string(solid->GetSlotName(0).CStr()), "stone");
    EXPECT_EQ(std::string(solid->GetSlotName(1).CStr()), "rock");
    int faces = 0;
    for (int s = 0; s < solid->GetSlotCount(); s++)
    {
        std::vector<int> indices = Indices(solid, s);
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            Point a = World(VertexOf(solid, indices[t]).position),
                  b = World(VertexOf(solid, indices[t + 1]).position),
                  c = World(VertexOf(solid, indices[t + 2]).position);
            Point u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
            Point cross{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            Point n{0, 0, 0};
            for (int k = 0; k < 3; k++)
            {
                Point nk = World(VertexOf(solid, indices[t + k]).normal);
                n = {n.x + nk.x, n.y + nk.y, n.z + nk.z};
            }
            EXPECT_GT(cross.x * n.x + cross.y * n.y + cross.z * n.z, 0)
                << "slot " << s << " triangle " << t / 3;
            faces++;
        }
    }
    EXPECT_GT(faces, 12);
}

TEST_F(ModelTool, ASkinnedAndAnimatedRecipeLoadsTheSameFromTextAndFromItsBinary)
{
    ASSERT_EQ(Make("swing", R"(bone pivot
at 0 0 1
mesh needle
weight pivot
box 0 1 1 0.2 2 0.1
key pivot 0 0 0 1
key pivot 30 3 0 1
)",
                   true),
              0);
    cAnimatedObject* fromText = NewObject();
    fromText->LoadModel(1.0f, 0xFFFFFFFF, "swing");
    fromText->LoadAnimation(0, false, 1.0f, "swing");
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(Exists("Data/Models/swing.v3dt"));
    EXPECT_FALSE(Exists("Data/Models/swing.vant"));
    cAnimatedObject* fromBinary = NewObject();
    fromBinary->LoadModel(1.0f, 0xFFFFFFFF, "swing");
    fromBinary->LoadAnimation(0, false, 1.0f, "swing");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Describe(fromBinary), Describe(fromText));

    cSkin* needle = SkinOf(fromBinary->FindNode("needle"));
    ASSERT_TRUE(needle);
    EXPECT_TRUE(needle->IsSkinned());
    cBoneTrack* track = fromBinary->FindNode("pivot")->GetTrack(0);
    ASSERT_EQ(track->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(track->GetKeys()[1].time, 2.0f); // frame 30 at 15 frames a second
}

// an animation recipe names another model's nodes: only its animation is written, and it keys that model
TEST_F(ModelTool, AnAnimationAloneKeysTheNodesOfAnotherModel)
{
    ASSERT_EQ(Make("wing", "mesh blade\nbox 0 0 0 1 1 1\n"), 0);
    WriteFile("wing_flap.model", "mesh blade\nkey blade 0 0 0 0\nkey blade 3 0 0 1\n");
    std::string command = toolrun::Quote(toolrun::Tool("modelmake")) + " " +
                          toolrun::Quote((folder / "wing_flap.model").string()) + " - " +
                          toolrun::Quote((folder / "Data" / "Models" / "wing_flap.vant").string());
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(Exists("Data/Models/wing_flap.v3dt"));
    cAnimatedObject* object = NewObject();
    object->LoadModel(1.0f, 0xFFFFFFFF, "wing");
    object->LoadAnimation(2, true, 1.0f, "wing_flap");
    EXPECT_TRUE(Lines().empty());
    cBoneTrack* track = object->FindNode("blade")->GetTrack(2);
    ASSERT_EQ(track->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(track->GetKeys()[1].time, 0.2f);
}

TEST_F(ModelTool, BadRecipesAreRefusedWithTheirLine)
{
    const struct
    {
        const char* recipe;
        const char* message;
    } cases[] = {
        {"mesh a\nbox 0 0 0 1 1\n", ":2: 'box' needs more arguments"},
        {"box 0 0 0 1 1 1\n", ":1: 'box' needs a mesh"},
        {"bone b\nbox 0 0 0 1 1 1\n", ":2: 'box' needs a mesh"},
        {"mesh a missing\n", ":1: no node 'missing' before this line"},
        {"mesh a\nmesh a\n", ":2: a second node 'a'"},
        {"mesh a\nlathe 0 0 8 1 1\n", ":2: 'lathe' needs pairs"},
        {"mesh a\nkey b 0 0 0 0\n", ":2: no node 'b'"},
        {"mesh a\nweight b\n", ":2: no node 'b'"},
        {"mesh a\ntwist 1\n", ":2: unknown command 'twist'"},
        {"mesh a\nbox 0 0 zero 1 1 1\n", ":2: 'zero' is not a number"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Make("bad", c.recipe), 1) << c.recipe;
        EXPECT_NE(Read("errors.txt").find(c.message), std::string::npos) << c.recipe << Read("errors.txt");
        EXPECT_FALSE(Exists("Data/Models/bad.v3dt")) << c.recipe;
    }
}

// every model and animation the build put into Data/Models, compiled by the game's loader and then
// loaded again from the binary it wrote (a game started in the build folder may have compiled some already:
// those are loaded from their binary)
TEST_F(ModelTool, EverySampleModelLoadsWithoutAMessage)
{
    std::filesystem::path built = std::filesystem::path(OSTRA_BUILD_DIR) / "Data" / "Models";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(built))
    {
        std::filesystem::path ending = e.path().extension();
        if (ending != ".v3dt" && ending != ".v3d") continue;
        std::string name = std::filesystem::relative(e.path(), built).replace_extension().generic_string();
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        std::filesystem::create_directories((folder / "Data" / "Models" / name).parent_path());
        for (const char* kind : {".v3dt", ".v3d", ".vant", ".van"})
            if (std::filesystem::exists(built / (name + kind)))
                std::filesystem::copy_file(built / (name + kind), folder / "Data" / "Models" / (name + kind),
                                           std::filesystem::copy_options::overwrite_existing);
    }
    for (const char* expected : {"Props/honey", "Props/jar_cap", "props/coin_a", "props/seed_05",
                                 "items/honey_meter_finger", "bugs/rest_base_smart", "garden/ground"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (const std::string& name : names)
    {
        bool animated = Exists("Data/Models/" + name + ".vant") || Exists("Data/Models/" + name + ".van");
        cAnimatedObject* first = NewObject();
        first->LoadModel(1.0f, 0xFFFFFFFF, name.c_str());
        if (animated) first->LoadAnimation(0, true, 1.0f, name.c_str());
        EXPECT_EQ(Lines(), std::vector<std::string>()) << name;
        cAnimatedObject* fromBinary = NewObject();
        fromBinary->LoadModel(1.0f, 0xFFFFFFFF, name.c_str());
        if (animated) fromBinary->LoadAnimation(0, true, 1.0f, name.c_str());
        EXPECT_EQ(Lines(), std::vector<std::string>()) << name;
        EXPECT_EQ(Tree(fromBinary), Tree(first)) << name;
        EXPECT_GT(fromBinary->GetNodeCount(), 0) << name;
    }
}

} // namespace
