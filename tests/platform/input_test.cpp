// The DirectInput 8 keyboard over the headless key source: creation rules, the keyboard's set-up as the GUI
// root does it, polling, and losing the keyboard with the foreground.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/win.h"

namespace
{

// Drives one DirectInput keyboard device through its states and checks the result code of each
// step. The fixture registers a class, shows a window, then creates the input object and the
// device from it; a helper applies data format, cooperative level and buffer size in the order
// needed before Acquire. Tests then inject key presses or foreground changes through the platform
// layer and read back a 256-byte key table. The creation test needs no window and works without
// the fixture.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pressed keys outlive a test's device: the polling test ends with DIK_DELETE still down,
        // so the state is cleared here and again in TearDown.
        platform::ReleaseAllKeys();
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = L"KeyboardTest";
        ASSERT_NE(RegisterClassW(&wc), 0);
        hwnd = CreateWindowExW(0, L"KeyboardTest", L"Quillmoor", WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT cut SetUp short, so either pointer may
        // still be null.
        if (keyboard) keyboard->Release();
        if (input) input->Release();
        // The window goes first, because a class with a living window cannot be unregistered.
        DestroyWindow(hwnd);
        UnregisterClassA("KeyboardTest", nullptr);
        platform::ReleaseAllKeys();
    }

    // as the GUI root sets its keyboard up
    void SetUpAsTheGame()
    {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on to its
        // own Acquire.
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE), DI_OK);
        // The sizes are 20 bytes for the whole structure and 16 for its header; the last 16 is the
        // value, a buffer of 16 events.
        DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
        ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    }

    HWND hwnd = nullptr;
    IDirectInput8A* input = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
};

} // namespace

TEST(DirectInput, CreationChecksVersionInterfaceAndDevice)
{
    // Starts non-null so that the null check below proves the failed call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, GUID_SysKeyboard, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr), DIERR_INVALIDPARAM);
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8W, &out, nullptr), DI_OK);
    auto* input = static_cast<IDirectInput8A*>(out);
    IDirectInputDevice8A* device = reinterpret_cast<IDirectInputDevice8A*>(1);
    EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    // A count of zero shows that the failed CreateDevice left no reference behind.
    EXPECT_EQ(input->Release(), 0u);
}

TEST_F(Keyboard, PollsPressedKeysAsDownBytes)
{
    SetUpAsTheGame();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    platform::PressKey(DIK_ESCAPE, true);
    platform::PressKey(DIK_DELETE, true);
    BYTE keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    // The array starts uninitialised, so the zeros must come from the call. DIK_DELETE is 0xD3, or
    // 211, which also covers the upper half of the table.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(keys[code], (code == DIK_ESCAPE || code == DIK_DELETE) ? 0x80 : 0) << code;
    platform::PressKey(DIK_ESCAPE, false);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_ESCAPE], 0);
    EXPECT_EQ(keys[DIK_DELETE], 0x80);
    EXPECT_EQ(keyboard->GetDeviceState(16, keys), DIERR_INVALIDPARAM);
}

TEST_F(Keyboard, SetUpRulesWhileAcquiredAndBefore)
{
    BYTE keys[256];
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_NONEXCLUSIVE),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE),
              DIERR_INVALIDPARAM);
    // Wrong only in its first field, which gives the header's 16 bytes where the structure's 20
    // belong.
    DIPROPDWORD wrong{{sizeof(DIPROPHEADER), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &wrong.diph), DIERR_INVALIDPARAM);
    SetUpAsTheGame();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // Even setting the same format again is refused while acquired.
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
}

TEST_F(Keyboard, ForegroundKeyboardIsLostWithTheForegroundAndTakenBackOnActivation)
{
    SetUpAsTheGame();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    platform::UserActivate(hwnd, false);
    BYTE keys[256];
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    // The loss is reported once; after that the device is simply not acquired.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    // the window procedure re-acquires on activation
    platform::UserActivate(hwnd, true);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);

    // a background keyboard keeps reading
    keyboard->Unacquire();
    // Allowed only after the Unacquire above; the data format set earlier still holds.
    ASSERT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_BACKGROUND | DISCL_NONEXCLUSIVE), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    platform::UserActivate(hwnd, false);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
}
