// A material whose every update turns what a layer drew into its render target "rt" into a slowly
// accumulating, softened image in its texture "output" (stage 0), drawn added onto the screen as a blurred
// trail. The blur runs on the processor at 128 x 128; choosing the layer and the model is the caller's.
#pragma once

#include "render/cMaterial.h"

#include <cstdint>

class cmatBlur : public cMaterial
{
public:
    cmatBlur();
    ~cmatBlur() override; // frees the buffer, then the material's destructor

    void Setup();                   // local textures "rt", "input" and "output", the buffer, the states
    void Update(float dt) override; // one blend and one smoothing; dt is not used

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    const uint8_t* GetBuffer() const { return buffer; } // the previous result, B, G, R, A per pixel

private:
    void Blur(); // the three passes, with "input" and "output" locked
    void FreeBuffer();

    int32_t width; // 128 once set up
    int32_t height;
    uint8_t* buffer; // owned pool block of width x height x 4 bytes; null until set up
};
