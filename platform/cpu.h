// What the processor offers beyond the instruction set the program is built for, asked once.
#pragma once

namespace platform
{

inline bool HasAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

} // namespace platform
