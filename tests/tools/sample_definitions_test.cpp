// The definition scripts of the sample's bug classes and flower kinds, read as their loaders read them: every
// model and animation they name loads from a copy of the build's Data/ without a message, and every animation
// keys nodes of the model it is played on.
#include "ToolRun.h"

#include "tests/scene/ModelFixture.h"

#include <map>
#include <set>

namespace
{

// "sp NAME VALUE" lines of a definition script, by property name
std::map<std::string, std::string> Properties(const std::filesystem::path& script)
{
    std::map<std::string, std::string> properties;
    std::ifstream in(script, std::ios::binary);
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string command, name, value;
        words >> command >> name >> value;
        if (command == "sp" && !name.empty()) properties[name] = value;
    }
    return properties;
}

class SampleDefinitions : public ModelFiles
{
protected:
    void SetUp() override
    {
        ModelFiles::SetUp();
        std::filesystem::copy(std::filesystem::path(OSTRA_BUILD_DIR) / "Data" / "Models",
                              folder / "Data" / "Models", std::filesystem::copy_options::recursive);
    }

    // the model with each animation in its own slot; the nodes keyed by each
    void ExpectLoads(const std::string& model, const std::vector<std::string>& animations)
    {
        SCOPED_TRACE(model);
        cAnimatedObject* object = NewObject();
        object->LoadModel(1.0f, 0xFFFFFFFF, model.c_str());
        EXPECT_GT(object->GetNodeCount(), 0);
        for (size_t slot = 0; slot < animations.size(); slot++)
        {
            object->LoadAnimation(int(slot), true, 1.0f, animations[slot].c_str());
            int keyed = 0;
            for (int i = 0; i < object->GetNodeCount(); i++)
                keyed += object->GetNode(i)->GetTrack(int(slot))->GetKeyCount() > 1;
            EXPECT_GT(keyed, 0) << animations[slot] << " keys no node of the model";
        }
        EXPECT_EQ(Lines(), std::vector<std::string>());
    }

    const std::filesystem::path scripts = std::filesystem::path(OSTRA_BUILD_DIR) / "Data" / "Scripts";
};

TEST_F(SampleDefinitions, EveryBugClassHasItsModelAnimationsAndMotion)
{
    const char* animationNames[] = {"AnimWalk",  "AnimIdle",        "AnimIdle2", "AnimTalk",
                                    "AnimTalk2", "AnimSpecialMove", "AnimGrab",  "AnimGrabHeavy"};
    std::set<std::string> classes;
    for (const auto& entry : std::filesystem::directory_iterator(scripts / "Bugs"))
    {
        std::string bugClass = entry.path().stem().string();
        SCOPED_TRACE(bugClass);
        classes.insert(bugClass);
        std::map<std::string, std::string> p = Properties(entry.path());
        for (const char* number : {"Mass", "Speed", "Radius", "MaxHealth", "Acceleration", "DirectionFactor"})
            EXPECT_GT(std::atof(p[number].c_str()), 0) << number;
        ASSERT_FALSE(p["Model"].empty());
        ASSERT_FALSE(p["AnimWalk"].empty());
        std::vector<std::string> animations;
        for (const char* name : animationNames)
            if (!p[name].empty()) animations.push_back(p[name]);
        ExpectLoads(p["Model"], animations);
    }
    for (const char* c :
         {"bee", "bee_strong", "bee_smart", "caterpillar", "runner", "bumblebee", "bee_queen_actor"})
        EXPECT_TRUE(classes.count(c)) << c;
}

// kinds 0 to 7 and the weed: the planned stage's model, the five stage models, each with its animation, and
// the shooting animation of the blooming stage for the kinds that shoot
TEST_F(SampleDefinitions, EveryFlowerKindHasItsStageModelsAndAnimations)
{
    for (int kind = 0; kind <= 8; kind++)
    {
        std::string script = "flower_0" + std::to_string(kind + 1) + ".vsc";
        SCOPED_TRACE(script);
        std::map<std::string, std::string> p = Properties(scripts / "Flowers" / script);
        ASSERT_FALSE(p["Model"].empty());
        ASSERT_FALSE(p["PostModel"].empty());
        EXPECT_GT(std::atof(p["ScaleFactor"].c_str()), 0);
        EXPECT_GT(std::atof(p["WaterTime"].c_str()), 0);
        EXPECT_GT(std::atof(p["GrowTime"].c_str()), 0);
        ExpectLoads(p["PostModel"], {p["PostModel"]});
        for (int stage = 1; stage <= 5; stage++)
        {
            std::string model = p["Model"] + "_0" + std::to_string(stage);
            if (stage == 3 && kind >= 6)
                ExpectLoads(model, {model, model + "_shoot"});
            else
                ExpectLoads(model, {model});
        }
    }
}

// the insects of the loading screen and the props every bug carries
TEST_F(SampleDefinitions, TheLoadingScreenInsectsAndTheCarriedPropsLoad)
{
    for (const char* insect :
         {"bee", "bee_smart", "bee_strong", "bee_queen", "bumblebee", "runner", "caterpillar"})
        ExpectLoads(std::string("Bugs/") + insect, {std::string("Bugs/") + insect + "_idle"});
    for (const char* prop : {"Props/can_small", "Props/can_big", "Props/compost_bag_carry"})
        ExpectLoads(prop, {prop});
    for (const char* spike : {"props/spike_cactus", "props/spike_rose"})
        ExpectLoads(spike, {});
}

} // namespace
