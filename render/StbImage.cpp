// The image decoder's one implementation unit; cTexture::LoadImage is its only caller.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#include <stb/stb_image.h>
