// The drawing backend of the Direct3D 9 stand-in. Until it draws, the SDL backend's devices are headless ones.
#include "platform/d3d_headless.h"

namespace platform::detail
{

IDirect3D9* NewGLDirect3D()
{
    return new cHeadlessDirect3D;
}

} // namespace platform::detail
