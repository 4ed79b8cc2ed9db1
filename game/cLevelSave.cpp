// The level's resume script: what a saved mission needs of the level besides its world, written as level
// commands, so that running the script on a reset level makes the runner go on where it stopped.
#include "game/cLevel.h"

#include <cstdio>

namespace
{
cString Decimals(float value)
{
    return cString::FromFloat(value, 1, 2);
}

cString Colour(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(colour));
    return cString(text);
}

cString Plain(int value)
{
    return cString::FromInt(value, 1);
}

// the nine values of a light line after its first argument
cString LightValues(const cLevelLight& light)
{
    return Colour(light.fogColor) + " " + Colour(light.ambientColor) + " " + Colour(light.lightColor) + " " +
           Decimals(light.lightIntensity) + " " + Decimals(light.lightAngleX) + " " +
           Decimals(light.lightAngleY) + " " + Decimals(light.lightAngleZ) + " " + Decimals(light.fogStart) +
           " " + Decimals(light.fogEnd);
}

} // namespace

cString cLevel::SaveScript(cString indent, bool withChildren)
{
    const char* const end = "\r\n";
    // a quote of either kind would end the quotation early, and a line end would split the line: both
    // are left out, with a warning
    auto quoted = [this](const cString& text) { return cString("\"") + QuoteForSave(text, this) + "\""; };

    cString text = cString("setlight 0 ") + LightValues(TransitionLight()) + end;
    if (lightDuration != 0.0f)
        text += (cString("Script \"setlight ") + Decimals(lightDuration - lightTime) + " " +
                 LightValues(targetLight) + "\"" + end)
                    .CStr();
    text += "Script \"waitforload\"\r\n";
    if (waitState == kWaitTimed)
        text += (cString("Script \"wait ") + Decimals(waitTimer) + "\"" + end).CStr();
    else if (waitState == kWaitMoney)
        text += (cString("Script \"waituntilmoney ") + Decimals(waitTimer) + "\"" + end).CStr();
    else if (waitState == kWaitClick)
        text += "Script \"waituntilinteraction\"\r\n";
    // a mission saved in the scripted shop goes on after it: "shop" again would reopen the shop
    for (int i = 0; i < scriptQueue.GetCount(); i++)
        text += (cString("Script ") + quoted(*scriptQueue[i]) + end).CStr();
    for (int i = 0; i < unlockAfter.GetCount(); i++)
        text += (cString("UnlockLevel ") + quoted(*unlockAfter[i]) + end).CStr();
    for (int i = 0; i < hints.GetCount(); i++)
        text += (cString("addhint ") + quoted(hints[i]->GetName()) + end).CStr();
    text += (cString("sethintfreq ") + Decimals(hintInterval) + end).CStr();
    for (int g = 0; g < orderGroups.GetCount(); g++)
    {
        const cOrderGroup* group = orderGroups[g];
        for (int t = 0; t < group->templates.GetCount(); t++)
        {
            const cOrderTemplate* order = group->templates[t];
            text +=
                (cString("OrderSetup ") + Plain(g) + " " + Plain(order->flower1) + " " +
                 Plain(order->flower2) + " " + Plain(order->flower3) + " " + Decimals(order->time) + " " +
                 Decimals(order->frequency) + " " + Plain(order->bonus) + " " + Plain(order->timeBonus) + end)
                    .CStr();
        }
        text += (cString("setorder ") + Plain(g) + " " + Decimals(group->weight) + end).CStr();
    }
    auto settings = [&text, end](const char* command, const float* values, int n)
    {
        cString line(command);
        for (int i = 0; i < n; i++)
            line += (cString(" ") + Decimals(values[i])).CStr();
        text += (line + end).CStr();
    };
    settings("autopowerup", autoPowerUp, 8);
    settings("autospawnpests", autoPests, 5);
    settings("autospawnweed", autoWeed, 3);
    text += cModule::SaveScript(indent, withChildren).CStr();
    return text;
}
