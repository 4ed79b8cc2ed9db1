#include "platform/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace
{

// The sound library's ALSA backend prints its own errors straight to standard error when a machine has no
// sound card, before our one-line notice. Its error hook is set through the library loaded in the process,
// found at run time, so the build needs no ALSA headers and a machine without ALSA changes nothing.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors()
{
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsaError);
    // the library stays loaded: the hook lives in it
}

void Callback(void* user, Uint8* stream, int length)
{
    auto* client = static_cast<platform::detail::SdlAudioClient*>(user);
    int frames = length / 4;
    client->mix(client->user, reinterpret_cast<int16_t*>(stream), frames);
    if (length > frames * 4) std::memset(stream + frames * 4, 0, length - frames * 4);
}

} // namespace

namespace platform::detail
{

bool SdlOpenAudio(SdlAudioClient* client, uint32_t& device)
{
    QuietAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        std::fprintf(stderr, "Platform: no audio output for 'sdl': %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024; // about 23 ms a block
    want.callback = Callback;
    want.userdata = client;
    SDL_AudioSpec have;
    // no changes allowed: SDL converts to whatever the hardware takes
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
    {
        std::fprintf(stderr, "Platform: no audio output for 'sdl': %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlCloseAudio(uint32_t device)
{
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace platform::detail
