// An entity that keeps plain pointers to other entities of the world. The world tells every such child
// about a body it is about to delete, so that no pointer outlives the body it names.
#pragma once

class cBody;

class cBodyWatcher
{
public:
    virtual ~cBodyWatcher() = default;
    virtual void ForgetBody(cBody* body) = 0; // drop every reference to the body; it is deleted next
};
