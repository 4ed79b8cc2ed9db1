#include "scene/cpsFlow.h"

cpsFlow::cpsFlow() : fadeOutTime(1.0f), fadeInTime(0.5f)
{
    colourCurve.AddColor(0.0f, 0x7FFFFFFFu);
    colourCurve.AddColor(1.0f, 0x3F404040u);
    sizeCurve.AddValue(0.0f, 1.0f);
    sizeCurve.AddValue(0.5f, 2.0f);
    sizeCurve.AddValue(1.0f, 4.0f);
    motionTemplate.lifetime = 2.0f;
    worldSpace = true;
}

cpsFlow::~cpsFlow()
{
    colourCurve.Clear();
    sizeCurve.Clear();
}

void cpsFlow::SetFade(float fadeIn, float fadeOut)
{
    fadeInTime = fadeIn;
    fadeOutTime = fadeOut;
}

void cpsFlow::Animate(float dt)
{
    // the look of each particle comes from its age before this frame, then it is aged and moved: one pass
    // does both, particle by particle, as the dynamic kind's own pass would after this one
    int n = GetMotionCount();
    cParticle* slots = particles.GetData();
    cDynamicParticle* records = motion.GetData();
    for (int i = 0; i < n; i++)
    {
        cParticle& p = slots[i];
        if (!p.alive) continue;
        cDynamicParticle& m = records[i];
        // a particle that never dies of age has no life fraction: it keeps the look of its start, unfaded
        // toward an end it never reaches
        bool mortal = m.lifetime > 0;
        float f = mortal ? m.age / m.lifetime : 0.0f;
        uint32_t c = p.baseColour ? p.baseColour : colourCurve.Evaluate(f);
        p.width = p.height = sizeCurve.Evaluate(f);
        float fadeIn = m.age < fadeInTime ? m.age / fadeInTime : 1.0f;
        float fadeOut =
            mortal && m.lifetime - fadeOutTime < m.age ? (m.lifetime - m.age) / fadeOutTime : 1.0f;
        float k = fadeIn < fadeOut ? fadeIn : fadeOut;
        float alpha = float(c >> 24) * k;
        // ages outside the life (a record written by hand) must not wrap the byte
        uint32_t a = alpha > 0 ? (alpha < 255 ? uint32_t(alpha) : 255u) : 0u;
        p.colour = (a << 24) | (c & 0x00FFFFFFu);
        Advance(p, m, dt);
    }
    rebuild = true;
    cModel::Animate(dt);
}
