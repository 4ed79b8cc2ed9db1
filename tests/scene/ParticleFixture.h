// What the particle tests share: the console and the interpreter as the start-up makes them (the curves
// of the flow kind register their commands with it), and readers of what a system built.
#pragma once

#include "scene/cParticleSystem.h"
#include "tests/support/InterpreterFixture.h"

#include <cstdint>
#include <cstring>

class ParticleTest : public InterpreterFixture
{
protected:
    struct Vertex
    {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };

    static Vertex VertexAt(cParticleSystem& system, int i)
    {
        Vertex v;
        std::memcpy(&v, system.GetVertexData() + size_t(i) * sizeof(Vertex), sizeof v);
        return v;
    }

    static uint16_t IndexAt(cParticleSystem& system, int i)
    {
        uint16_t index;
        std::memcpy(&index, system.GetIndexData(0) + size_t(i) * 2, sizeof index);
        return index;
    }

    // a live particle of the system's template at p
    static cParticle& Live(cParticleSystem& system, int slot, float x, float y, float z)
    {
        cParticle& p = system.GetParticles()[slot];
        p = system.GetTemplate();
        p.position = cVector3(x, y, z);
        return p;
    }

    // the next value of a generator seeded s, and its uniform number, as the engine's generator makes them
    static uint32_t Step(uint32_t s) { return s * 69069u + 1u; }
    static double Uniform(uint32_t s) { return s / 4294967296.0; }
};
