// The level's orders: the order groups and their templates, OrderSetup, and the order step of the update.
#include "game/cLevel.h"

#include "base/cMemoryPool.h"

cOrderGroup::cOrderGroup() : weight(0)
{
    Clear();
}

cOrderGroup::~cOrderGroup()
{
    Clear();
}

void cOrderGroup::Clear()
{
    for (int i = templates.GetCount() - 1; i >= 0; i--)
        delete templates[i];
    templates.Clear();
    weight = 0;
}

void cOrderGroup::AddTemplate(int flower1, int flower2, int flower3, float time, float frequency, int bonus,
                              int timeBonus)
{
    templates.Add(NEW cOrderTemplate{flower1, flower2, flower3, time, bonus, timeBonus, frequency});
}

void cLevel::OrderSetup(int group, int flower1, int flower2, int flower3, float time, float frequency,
                        int bonus, int timeBonus)
{
    if (group < 0) return; // groups are numbered from 0
    while (orderGroups.GetCount() <= group)
        orderGroups.Add(NEW cOrderGroup());
    orderGroups[group]->AddTemplate(flower1, flower2, flower3, time, frequency, bonus, timeBonus);
}

void cLevel::UpdateOrders(float dt)
{
    (void)dt;
}
