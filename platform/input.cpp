// The DirectInput 8 keyboard: the objects and their rules (versions, data format, cooperative levels, losing
// the keyboard with the foreground), over a key source chosen by the backend: the keys tests press, or the
// real keyboard of the SDL backend.
#include "platform/input.h"
#include "platform/sdl/sdl_window.h"
#include "platform/win.h"

#include <atomic>
#include <cstring>
#include <mutex>

// Serves the keyboard as a polled 256-byte snapshot through two counted objects.
// DirectInput8Create checks the version and interface and gives out a cDirectInput, whose
// CreateDevice makes a cKeyboard. A device needs a data format before Acquire, and its format and
// level can change only while it is not acquired; GetDeviceState then copies the keys that
// ReadKeys fetches. Headless keys sit in one array shared by all devices, which PressKey and
// ReleaseAllKeys change under gKeyLock.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, 0x2, 256, 0, nullptr};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID IID_IDirectInput8W = {
    0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

namespace
{

std::mutex gKeyLock;
BYTE gKeys[256] = {};

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

void ReadKeys(BYTE out[256])
{
    if (!platform::IsHeadless())
    {
        platform::detail::SdlKeyState(out);
        return;
    }
    std::lock_guard<std::mutex> hold(gKeyLock);
    std::memcpy(out, gKeys, 256);
}

class cKeyboard : public cCounted<IDirectInputDevice8A>
{
public:
    HRESULT SetProperty(const GUID* property, LPCDIPROPHEADER header) override
    {
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        // Compared as a pointer: the property is a small number, and passing it to SameGuid would
        // read from that address.
        if (property != DIPROP_BUFFERSIZE) return DIERR_UNSUPPORTED;
        // dwSize must cover the whole DIPROPDWORD, 20 bytes against the header's 16, because the
        // header pointer is cast to that larger struct below.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (acquired) return DIERR_ACQUIRED;
        // kept for its rules only: the state is polled, events are never buffered here
        bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        // Ensures that an acquired device has a format, which GetDeviceState relies on when it
        // reads dwDataSize.
        if (!format) return DIERR_INVALIDPARAM;
        if (acquired) return DI_NOEFFECT;
        if ((level & DISCL_FOREGROUND) && GetForegroundWindow() != window) return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!acquired) return DI_NOEFFECT;
        acquired = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!acquired) return DIERR_NOTACQUIRED;
        // a foreground keyboard is taken away when its window loses the foreground
        if ((level & DISCL_FOREGROUND) && GetForegroundWindow() != window)
        {
            // The first poll after the loss gives DIERR_INPUTLOST and later ones
            // DIERR_NOTACQUIRED, until the caller acquires again with the window back in the
            // foreground.
            acquired = false;
            return DIERR_INPUTLOST;
        }
        // SetDataFormat accepts only 256-byte formats, so this test also guarantees room for the
        // fixed copy below.
        if (!data || size != format->dwDataSize) return DIERR_INVALIDPARAM;
        BYTE keys[256];
        ReadKeys(keys);
        std::memcpy(data, keys, 256);
        return DI_OK;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT given) override
    {
        if (!given || given->dwDataSize != 256) return DIERR_INVALIDPARAM;
        if (acquired) return DIERR_ACQUIRED;
        format = given;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override
    {
        bool exclusive = flags & DISCL_EXCLUSIVE;
        bool nonExclusive = flags & DISCL_NONEXCLUSIVE;
        bool foreground = flags & DISCL_FOREGROUND;
        bool background = flags & DISCL_BACKGROUND;
        // Exactly one flag of each pair must be set. Flags 6 (non-exclusive, foreground) pass; 4
        // alone fails because both flags of the first pair are false, and 7 fails because both are
        // true.
        if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
        // the keyboard cannot be held exclusively while the program is in the background
        if (exclusive && background) return DIERR_UNSUPPORTED;
        // A background level may come with a null window, since the window is compared only for
        // foreground levels.
        if (foreground && (!hwnd || !IsWindow(hwnd))) return DIERR_INVALIDPARAM;
        if (acquired) return DIERR_ACQUIRED;
        window = hwnd;
        level = flags;
        return DI_OK;
    }

private:
    const DIDATAFORMAT* format = nullptr; // not owned: the caller's format lives as long as the program
    HWND window = nullptr;
    // Until a level is set, the device can be acquired whichever window is in front.
    DWORD level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    DWORD bufferSize = 0;
    bool acquired = false;
};

class cDirectInput : public cCounted<IDirectInput8A>
{
public:
    HRESULT CreateDevice(const GUID& device, IDirectInputDevice8A** out, IUnknown* outer) override
    {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        if (!SameGuid(device, GUID_SysKeyboard)) return DIERR_DEVICENOTREG;
        *out = new cKeyboard;
        return DI_OK;
    }
};

} // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, const GUID& interfaceId, LPVOID* out, IUnknown* outer)
{
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (outer) return DIERR_NOAGGREGATION;
    // Either interface id gets the same object, as the W type is a typedef of the A type.
    if (!SameGuid(interfaceId, IID_IDirectInput8A) && !SameGuid(interfaceId, IID_IDirectInput8W))
        return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new cDirectInput);
    return DI_OK;
}

namespace platform
{

void PressKey(int scanCode, bool down)
{
    // Codes outside 1 to 255 are ignored, which keeps the index inside gKeys and leaves entry 0
    // always up.
    if (scanCode <= 0 || scanCode > 255) return;
    std::lock_guard<std::mutex> hold(gKeyLock);
    gKeys[scanCode] = down ? 0x80 : 0;
}

void ReleaseAllKeys()
{
    std::lock_guard<std::mutex> hold(gKeyLock);
    std::memset(gKeys, 0, sizeof gKeys);
}

} // namespace platform
