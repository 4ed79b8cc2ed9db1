// The loading screen: a white, fogged render layer of its own, between the world's layer and the GUI, in
// which one insect idles, a new one drawn at random for every load. The game shows and hides the layer; the
// screen-wide blur it sets up at creation belongs to the GUI and is neither shown nor hidden here.
#pragma once

#include "base/cRandom.h"

#include <cstdint>

class cAnimatedObject;
class cLayer;

class cLoadScreen
{
public:
    static constexpr int kPriority = 192;
    static constexpr int kBugCount = 7;

    cLoadScreen();
    ~cLoadScreen(); // the layer and the insect; the blur rectangle stays with the GUI

    void PickLoadingBug();  // a new random insect, loaded from its files on the calling thread
    void SetBug(int index); // the insect of that row of the table
    void Show(bool on);

    cLayer* GetLayer() const { return layer; }
    cAnimatedObject* GetBug() const { return bug; }
    int GetBugIndex() const { return bugIndex; }

    cRandom random; // seeded from the tick count at creation

private:
    cLayer* layer;        // owned
    cAnimatedObject* bug; // owned; the layer's only root body
    int bugIndex;
};
