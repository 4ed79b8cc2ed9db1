#include "world/ceActive.h"

ceActive::ceActive()
    : activeMode(0), targetDirection(0, 1, 0), directionFactor(20), targetSpeed(0), acceleration(500)
{
    type = "ACTIVE";
    RegisterCommands(); // the link commands under this type word
}
