// The seam between the software mixer (sound_mixer.cpp) and the system's audio output through SDL2: one
// output device at 44.1 kHz, stereo, 16-bit, whose callback thread asks the mixer for each block. No mixing
// here.
#pragma once

#include <cstdint>

namespace platform::detail
{

// Called on SDL's audio thread for every block: must fill frames stereo frames, never allocate, never block
// for long.
struct SdlAudioClient
{
    void (*mix)(void* user, int16_t* stereo, int frames);
    void* user;
};

// Opens and starts the default output; false (and a line on standard error) when there is none. The client
// must outlive SdlCloseAudio.
bool SdlOpenAudio(SdlAudioClient* client, uint32_t& device);
void SdlCloseAudio(uint32_t device); // returns once the callback has run for the last time

} // namespace platform::detail
