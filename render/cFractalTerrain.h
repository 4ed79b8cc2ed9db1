// The terrain generator: builds the maps of a terrain step by step, one script command each (a fractal
// height map and its normalisation, a coarse mesh height map, normal, light, colour and final maps), into
// textures the resource manager holds. It draws nothing; the maps' upload is left to whoever shows them.
#pragma once

#include "render/cTextureGenerator.h"

#include <cstdint>

class cCharacteristic;
class cColorGradient;

class cFractalTerrain : public cTextureGenerator
{
public:
    cFractalTerrain();
    ~cFractalTerrain() override; // the three curves are detached and destroyed

    void OnCommand(cCommand* command) override;
    cTextureGenerator* Spawn(const cString& newName) override;

    void GenerateHeightMap(const cString& mapName, int size, uint32_t seed, float startHeight,
                           float endHeight, float roughness, float exponent);
    void ComputeMeshHeightMap(const cString& meshName, const cString& heightName, int meshSize);
    void NormalizeHeightMap(const cString& mapName, float low, float high, float exponent);
    void ComputeNormalMap(const cString& normalName, const cString& heightName, const cString& meshName);
    void ComputeLightMap(const cString& lightName, const cString& normalName, float dx, float dy, float dz,
                         uint32_t colour, float intensity, bool accumulate);
    void ComputeHeightColorMap(const cString& colourName, const cString& heightName);
    void ComputeFinalMap(const cString& finalName, const cString& colourName, const cString& lightName);

    cCharacteristic* GetModulation() const { return modulation; }
    cCharacteristic* GetBurn() const { return burn; }
    cColorGradient* GetGradient() const { return gradient; }

    static int GetLargestSize(); // the largest map side: the device's largest texture

private:
    void RegisterCommands();
    // a map that must exist: null, with the not-found line, when it does not; with planes, square and
    // holding at least the planes asked for, or null with a line saying it cannot be used
    cTexture* RequireMap(const cString& what, const cString& mapName, int planes);

    cCharacteristic* modulation; // owned child "Modulation"
    cCharacteristic* burn;       // owned child "Burn"
    cColorGradient* gradient;    // owned child "Gradient"
};
