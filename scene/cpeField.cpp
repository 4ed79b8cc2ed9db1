#include "scene/cpeField.h"

#include "scene/cpsDynamic.h"
#include "scene/cpsLanes.h"

void cpeField::Apply(float dt)
{
    cVector3 a = acceleration * dt;
    float pull = strength * dt;
    for (int t = 0; t < targets.GetCount(); t++)
    {
        cpsDynamic* system = dynamic_cast<cpsDynamic*>(targets[t]);
        if (!system) continue;
        cParticle* slots = system->GetParticles().GetData();
        cDynamicParticle* records = system->GetMotion().GetData();
        int n = system->GetMotionCount();
#if defined(__SSE2__)
        // a velocity and the age after it in one vector, the age's lane written back as it was read
        const __m128 add = _mm_setr_ps(a.x, a.y, a.z, 0);
        const __m128 toward = _mm_setr_ps(wind.x, wind.y, wind.z, 0);
        const __m128 k = _mm_set1_ps(pull);
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const bool pulled = strength != 0;
        for (int i = 0; i < n; i++)
        {
            if (!slots[i].alive) continue;
            float* at = &records[i].velocity.x;
            __m128 old = _mm_loadu_ps(at);
            __m128 v = _mm_add_ps(old, add);
            if (pulled) v = _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(toward, v), k));
            _mm_storeu_ps(at, cpsLanes::Select(xyz, v, old));
        }
#else
        for (int i = 0; i < n; i++)
        {
            if (!slots[i].alive) continue;
            cVector3& v = records[i].velocity;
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
#endif
    }
}
