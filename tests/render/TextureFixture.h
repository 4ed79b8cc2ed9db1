// What the texture, texture-file, font and material tests share: a working folder of their own holding
// "Data", the file system and the interpreter, and a renderer with its headless device and resource manager.
#pragma once

#include "LogCapture.h"

#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TextureTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        old = std::filesystem::current_path();
        // under the process's private folder, so that runs of the same test never meet
        const char* base = std::getenv("XDG_DATA_HOME");
        dir = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().c_str()) /
              ("textures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "Data");
        std::filesystem::current_path(dir);
        fileSystem = std::make_unique<cFileSystem>();
        interpreter = std::make_unique<cInterpreter>();
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        device = cRenderer::GetDevice();
        manager = renderer->GetResourceManager();
        Lines();
    }

    void TearDown() override
    {
        renderer.reset();
        interpreter.reset();
        fileSystem.reset();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        RenderTest::TearDown();
    }

    static void Put(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static void PutInt32(std::vector<uint8_t>& out, int32_t value)
    {
        for (int i = 0; i < 4; i++)
            out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }

    // a ".vtx" file: the header as given, then texel i as bytes (i, i >> 8, 255 - i, 128 + i) (B, G, R, A)
    static std::vector<uint8_t> Vtx(int32_t width, int32_t height, int32_t imageWidth, int32_t imageHeight,
                                    size_t texels)
    {
        std::vector<uint8_t> out;
        PutInt32(out, width);
        PutInt32(out, height);
        PutInt32(out, imageWidth);
        PutInt32(out, imageHeight);
        for (size_t i = 0; i < texels; i++)
        {
            out.push_back(uint8_t(i));
            out.push_back(uint8_t(i >> 8));
            out.push_back(uint8_t(255 - i));
            out.push_back(uint8_t(128 + i));
        }
        return out;
    }

    // level 0 of a texture's Direct3D texture, row by row without the row padding
    static std::vector<uint8_t> Texels(cTexture& texture)
    {
        std::vector<uint8_t> bytes;
        IDirect3DTexture9* d3d = texture.GetD3DTexture();
        if (!d3d) return bytes;
        D3DSURFACE_DESC desc = {};
        d3d->GetLevelDesc(0, &desc);
        size_t row = desc.Format == D3DFMT_A8 ? desc.Width : size_t(desc.Width) * 4;
        D3DLOCKED_RECT rect = {};
        if (FAILED(d3d->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return bytes;
        for (UINT y = 0; y < desc.Height; y++)
        {
            const uint8_t* from = static_cast<const uint8_t*>(rect.pBits) + size_t(y) * rect.Pitch;
            bytes.insert(bytes.end(), from, from + row);
        }
        d3d->UnlockRect(0);
        return bytes;
    }

    // writes raw bytes into level 0, rows packed as Texels gives them
    static void SetTexels(cTexture& texture, const std::vector<uint8_t>& bytes)
    {
        TextureSurface surface = texture.Lock(false);
        ASSERT_NE(surface.bits, nullptr);
        size_t row = size_t(surface.width) * size_t(surface.bytesPerTexel);
        for (int y = 0; y < surface.height; y++)
            std::copy(bytes.begin() + std::ptrdiff_t(y * row), bytes.begin() + std::ptrdiff_t((y + 1) * row),
                      surface.bits + size_t(y) * surface.pitch);
        texture.Unlock();
    }

    std::filesystem::path old;
    std::filesystem::path dir;
    std::unique_ptr<cFileSystem> fileSystem;
    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cRenderer> renderer;
    IDirect3DDevice9* device = nullptr;
    cResourceManager* manager = nullptr;
};
