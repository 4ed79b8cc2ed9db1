// What the resource tests share: a working folder of their own holding "Data", the interpreter and the file
// system, and a renderer whose device set-up made the resource manager; files are written into the folder.
#pragma once

#include "LogCapture.h"

#include "core/cFileSystem.h"
#include "core/cInterpreter.h"
#include "render/cMaterial.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"
#include "tools/common/TextureFile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class ResourceTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        old = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("ostra_resources_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Data");
        std::filesystem::current_path(folder);
        interpreter = std::make_unique<cInterpreter>();
        fileSystem = std::make_unique<cFileSystem>();
        fileSystem->Init();
    }

    void TearDown() override
    {
        renderer.reset();
        fileSystem.reset();
        interpreter.reset();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
        RenderTest::TearDown();
    }

    // the device set-up, which creates the manager and its built-in set
    void StartRenderer()
    {
        renderer = std::make_unique<cRenderer>();
        renderer->CreateD3D();
        renderer->InitDevice("Quillmoor", 800, 600, true);
        manager = renderer->GetResourceManager();
        ASSERT_NE(manager, nullptr);
    }

    void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::path full = folder / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
    }

    // an engine texture file whose every texel is the ARGB colour, written by the asset tools' own writer
    void WriteVtx(const std::string& path, int32_t width, int32_t height, uint32_t colour)
    {
        tools::Picture picture;
        picture.width = picture.imageWidth = width;
        picture.height = picture.imageHeight = height;
        for (int32_t i = 0; i < width * height; i++)
            for (int shift : {16, 8, 0, 24}) // red, green, blue, alpha
                picture.rgba.push_back(uint8_t(colour >> shift));
        std::vector<uint8_t> bytes = tools::EncodeVtx(picture);
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // a picture file as the decoder reads it (the name may say .jpg; the content decides)
    void WriteBmp(const std::string& path, int width, int height)
    {
        int row = (width * 3 + 3) & ~3;
        uint32_t size = uint32_t(54 + row * height);
        std::string b(size, '\0');
        auto put = [&](size_t at, uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; i++)
                b[at + i] = char((value >> (8 * i)) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        put(2, size, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, uint32_t(width), 4);
        put(22, uint32_t(height), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                put(54 + size_t(y) * row + size_t(x) * 3, 0x2040C0, 3);
        WriteFile(path, b);
    }

    cMaterial* Material(const std::string& name) { return manager->GetMaterial(name.c_str(), false); }
    cTexture* Texture(const std::string& name) { return manager->GetTexture(name.c_str(), false); }

    std::vector<std::string> MaterialNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager->GetMaterials().GetCount(); i++)
            names.push_back(manager->GetMaterials()[i]->GetName().CStr());
        return names;
    }

    std::filesystem::path old;
    std::filesystem::path folder;
    std::unique_ptr<cInterpreter> interpreter;
    std::unique_ptr<cFileSystem> fileSystem;
    std::unique_ptr<cRenderer> renderer;
    cResourceManager* manager = nullptr;
};
