// An entity that keeps plain pointers to other entities of the world. The world tells every such child
// about a body it is about to delete, so that no pointer outlives the body it names. The watcher registers
// itself with its own module as it is built, so the world finds it without a run-time type search.
#pragma once

#include "core/cModule.h"

class cBody;

class cBodyWatcher
{
public:
    explicit cBodyWatcher(cModule* self) : watched(self) { self->SetBodyWatcher(this); }
    cBodyWatcher(const cBodyWatcher&) = delete;
    cBodyWatcher& operator=(const cBodyWatcher&) = delete;
    virtual ~cBodyWatcher() { watched->SetBodyWatcher(nullptr); }
    virtual void ForgetBody(cBody* body) = 0; // drop every reference to the body; it is deleted next

private:
    cModule* watched; // the module this watcher is a side of; it outlives this part
};
