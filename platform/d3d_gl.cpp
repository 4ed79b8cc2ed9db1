// placeholder replaced below
#include "platform/d3d_headless.h"
namespace platform::detail
{
IDirect3D9* NewGLDirect3D()
{
    return nullptr;
}
} // namespace platform::detail
