// The program's entry on this platform: what the system's loader would hand WinMain is not used.
#include "core/entry.h"

int main()
{
    return WinMain(nullptr, nullptr, nullptr, 0);
}
