// The level's tutorial: the events the entities report and the step that shows arrows and hint boxes.
#include "game/cLevel.h"

#include "base/cMemoryPool.h"

void cLevel::OnTutorialEvent(const cString& textId)
{
    tutorialEvents.Add(NEW cString(textId));
}

void cLevel::UpdateTutorial(float dt)
{
    (void)dt;
}
