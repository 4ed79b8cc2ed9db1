#include "scene/cpeField.h"

#include "scene/cpsDynamic.h"

void cpeField::Apply(float dt)
{
    cVector3 a = acceleration * dt;
    float pull = strength * dt;
    for (int t = 0; t < targets.GetCount(); t++)
    {
        cpsDynamic* system = dynamic_cast<cpsDynamic*>(targets[t]);
        if (!system) continue;
        cArray<cParticle>& particles = system->GetParticles();
        cArray<cDynamicParticle>& motion = system->GetMotion();
        int n = system->GetMotionCount();
        for (int i = 0; i < n; i++)
        {
            if (!particles[i].alive) continue;
            cVector3& v = motion[i].velocity;
            v.x += a.x;
            v.y += a.y;
            v.z += a.z;
            if (strength != 0)
            {
                v.x += (wind.x - v.x) * pull;
                v.y += (wind.y - v.y) * pull;
                v.z += (wind.z - v.z) * pull;
            }
        }
    }
}
