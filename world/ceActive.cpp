#include "world/ceActive.h"

ceActive::ceActive()
{
    type = "ACTIVE";
    RegisterCommands(); // the link commands under this type word
}
