// Texture files: the engine's ".vtx" files through the file system, checked against what the file holds,
// and image files decoded and padded into a texture of at least 1024 x 1024.
#include "TextureFixture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace
{

// Writes small files into the test's folder, loads them through cTexture or the resource manager,
// and compares the result with the bytes written. Picture makes the pixels that PutPng and PutTga
// encode, so a test can work out what each decoded texel must hold; Vtx and Put do the same for
// the engine's own format. Lines hands over the console lines gathered since its last call, so a
// test reads the warnings it expects before it checks that nothing else was printed. Refusal tests
// also check that the texture kept its earlier state.
class TextureFile : public TextureTest
{
protected:
    // RGBA pixels: (x, y) is red x, green y, blue x + y, alpha 200
    static std::vector<uint8_t> Picture(int width, int height)
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                // The casts keep the low byte, so colours repeat every 256 pixels: x 299 gives red
                // 43. Rows follow each other without padding, which the stride of width * 4 in
                // PutPng relies on.
                rgba.push_back(uint8_t(x));
                rgba.push_back(uint8_t(y));
                rgba.push_back(uint8_t(x + y));
                rgba.push_back(200);
            }
        return rgba;
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT here leaves only this
    // helper, and the calling test runs on.
    static void PutPng(const std::string& path, int width, int height)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<uint8_t> rgba = Picture(width, height);
        ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
    }

    // uncompressed, for the large pictures: quick to write
    static void PutTga(const std::string& path, int width, int height)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<uint8_t> rgba = Picture(width, height);
        // A global switch of the writer, which stays off for later calls. Without run lengths the
        // pixel data takes exactly width * height * 4 bytes, so a test can tell how much of a
        // picture a cut file still holds.
        stbi_write_tga_with_rle = 0;
        ASSERT_NE(stbi_write_tga(path.c_str(), width, height, 4, rgba.data()), 0);
    }
};

TEST_F(TextureFile, VtxFileFillsTheTexture)
{
    std::vector<uint8_t> file = Vtx(64, 32, 50, 20, 64 * 32);
    file[16] = 0x00; // the first texel: half-transparent red
    file[17] = 0x00;
    file[18] = 0xFF;
    file[19] = 0x80;
    // A header of 16 bytes, then 64 * 32 texels of 4 bytes each, which is 8192.
    ASSERT_EQ(file.size(), 16u + 8192u);
    Put("Data/Textures/garden/leaf.vtx", file);

    cTexture texture;
    EXPECT_TRUE(texture.LoadVtx("garden/leaf", "leaf", TEXTUREKIND_MIPMAPPED, false));
    EXPECT_EQ(texture.GetName(), cString("leaf"));
    EXPECT_EQ(texture.GetFormat(), TEXTUREFORMAT_A8R8G8B8);
    EXPECT_EQ(texture.GetWidth(), 64);
    EXPECT_EQ(texture.GetHeight(), 32);
    EXPECT_EQ(texture.GetImageWidth(), 50);
    EXPECT_EQ(texture.GetImageHeight(), 20);
    // The scale runs to the last image column, not past it: (50 - 1) / 64, and (20 - 1) / 32 for
    // the rows.
    EXPECT_FLOAT_EQ(texture.GetUScale(), 49.0f / 64.0f);
    EXPECT_FLOAT_EQ(texture.GetVScale(), 19.0f / 32.0f);
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_FALSE(texture.HasChannelData());
    // The texels must arrive byte for byte in file order, blue, green, red, alpha, with no swap of
    // channels as image files need.
    EXPECT_EQ(Texels(texture), std::vector<uint8_t>(file.begin() + 16, file.end()));
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, VtxChannelDataForEveryKind)
{
    Put("Data/Textures/dot.vtx", Vtx(64, 32, 64, 32, 64 * 32)); // texel 0: B 0, G 0, R 255, A 128
    for (TextureKind kind : {TEXTUREKIND_NORMAL, TEXTUREKIND_MIPMAPPED, TEXTUREKIND_DYNAMIC,
                             TEXTUREKIND_SYSTEMMEMORY, TEXTUREKIND_TEMPORARY})
    {
        cTexture texture;
        EXPECT_TRUE(texture.LoadVtx("dot", "dot", kind, true)) << kind;
        ASSERT_TRUE(texture.HasChannelData());
        float* const* planes = texture.GetChannelData();
        // Channel values are bytes divided by 256, not 255, so 128 gives exactly 0.5 and 255 stays
        // just below 1. Such fractions are exact in a float, which is why plain equality works
        // here.
        EXPECT_EQ(planes[TEXTURECHANNEL_A][0], 0.5f) << kind;
        EXPECT_EQ(planes[TEXTURECHANNEL_R][0], 255.0f / 256.0f) << kind;
        EXPECT_EQ(planes[TEXTURECHANNEL_G][0], 0.0f) << kind;
        // texel 300 (x 44, y 4): B 300 & 255, G 1, R 255 - 300, A 128 + 300, all as bytes
        EXPECT_EQ(planes[TEXTURECHANNEL_B][4 * 64 + 44], float(uint8_t(300)) / 256.0f) << kind;
        EXPECT_EQ(planes[TEXTURECHANNEL_G][4 * 64 + 44], 1.0f / 256.0f) << kind;
        // 128 + 300 is 428, which wraps to 172 as a byte and gives 172 / 256 = 0.671875. Blue
        // wraps the same way, from 300 to 44.
        EXPECT_EQ(planes[TEXTURECHANNEL_A][4 * 64 + 44], float(uint8_t(128 + 300)) / 256.0f) << kind;
        EXPECT_FALSE(texture.IsModified());
        // Compares two truth values: the temporary kind must have no device texture, and the four
        // others must have one.
        EXPECT_EQ(texture.GetD3DTexture() == nullptr, kind == TEXTUREKIND_TEMPORARY) << kind;
    }
    EXPECT_TRUE(Lines().empty()); // a loaded temporary texture is never prepared
}

TEST_F(TextureFile, MissingVtxFileIsFalseAndSilent)
{
    cTexture texture;
    EXPECT_FALSE(texture.LoadVtx("nothing", "nothing", TEXTUREKIND_MIPMAPPED, false));
    EXPECT_EQ(texture.GetName(), cString("!NULL"));
    // The kind asked for was mipmapped. The texture still shows the name and kind it was
    // constructed with, so a failed load must not store its arguments early.
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_TEMPORARY);
    EXPECT_EQ(fileSystem->GetOpenFileCount(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, DamagedVtxFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> empty;
    std::vector<uint8_t> shortHeader = Vtx(4, 4, 4, 4, 0);
    // Cuts into the 16-byte header itself, so not even the sizes can all be read.
    shortHeader.resize(10);
    std::vector<uint8_t> oneShort = Vtx(4, 4, 4, 4, 16);
    // Leaves 16 + 63 bytes where 4 x 4 texels need 16 + 64, the closest miss for the length check.
    oneShort.pop_back();
    // The zero and negative sizes come with 16 texels, so the length alone can't be what refuses
    // them. 65536 * 65536 is 2^32, which is 0 in 32 bits; 32768 * 32768 still fits, but times 4 it
    // is 2^32 again. A wrapped count of 0 would pass against the few texels present, so the check
    // needs wider arithmetic. In the last two cases the texels are complete and only the image
    // size is wrong.
    const std::vector<Case> cases = {
        {"empty", empty},
        {"shorter than the header", shortHeader},
        {"header only", Vtx(4, 4, 4, 4, 0)},
        {"one byte short", oneShort},
        {"larger than the file", Vtx(64, 32, 64, 32, 10)},
        {"negative width", Vtx(-4, 4, 4, 4, 16)},
        {"negative height", Vtx(4, -4, 4, 4, 16)},
        {"zero width", Vtx(0, 4, 0, 4, 16)},
        {"zero height", Vtx(4, 0, 4, 0, 16)},
        {"product wraps to 0 in 32 bits", Vtx(65536, 65536, 1, 1, 4)},
        {"byte count wraps in 32 bits", Vtx(32768, 32768, 1, 1, 4)},
        {"largest sizes", Vtx(0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 4)},
        {"negative image width", Vtx(2, 2, -1, 2, 4)},
        {"negative image height", Vtx(2, 2, 2, -7, 4)},
    };
    for (const Case& c : cases)
    {
        Put("Data/Textures/bad.vtx", c.bytes);
        cTexture texture;
        // Gives the texture a state that differs from both the file and a new texture, so that any
        // field changed before the refusal shows up below.
        texture.Create("before", TEXTUREFORMAT_A8, 2, 2, TEXTUREKIND_NORMAL, false);
        EXPECT_FALSE(texture.LoadVtx("bad", "bad", TEXTUREKIND_MIPMAPPED, true)) << c.what;
        // Exactly one warning per load. It names the path without the leading "Data", and reading
        // it here empties the list for the next case.
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{
                      "Warning: Cannot load texture 'bad'. File 'Textures/bad.vtx' is damaged."})
            << c.what;
        // the texture is left as it was
        EXPECT_EQ(texture.GetName(), cString("before")) << c.what;
        EXPECT_EQ(texture.GetFormat(), TEXTUREFORMAT_A8) << c.what;
        EXPECT_EQ(texture.GetWidth(), 2) << c.what;
        EXPECT_EQ(texture.GetImageWidth(), 0) << c.what;
        EXPECT_FALSE(texture.HasChannelData()) << c.what;
        EXPECT_EQ(fileSystem->GetOpenFileCount(), 0) << c.what;
    }

    // bytes after the texels are no damage; they are not read
    std::vector<uint8_t> longer = Vtx(2, 2, 2, 2, 5);
    Put("Data/Textures/long.vtx", longer);
    cTexture texture;
    EXPECT_TRUE(texture.LoadVtx("long", "long", TEXTUREKIND_NORMAL, false));
    // Four texels of 4 bytes end at byte 32; the fifth texel in the file runs on to byte 36.
    EXPECT_EQ(Texels(texture), std::vector<uint8_t>(longer.begin() + 16, longer.begin() + 32));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, ManagerFilesADamagedTextureEmpty)
{
    // The header promises 40000 bytes of texels and the file holds 12.
    Put("Data/Textures/broken.vtx", Vtx(100, 100, 100, 100, 3));
    // Unlike LoadVtx, which returns false, the manager still hands out a texture, registered under
    // its name but without a size.
    cTexture* texture = manager->GetTexture("broken", true);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsManaged());
    EXPECT_EQ(texture->GetName(), cString("broken"));
    EXPECT_EQ(texture->GetWidth(), 0);
    EXPECT_EQ(texture->GetParent(), manager);
    EXPECT_EQ(manager->FindChild("broken"), texture);
    EXPECT_EQ(Matching(Lines(), "is damaged").size(), 1u);
    // Since the failed texture is filed, a second request finds it, and the warning isn't repeated
    // on every use.
    EXPECT_EQ(manager->GetTexture("broken", true), texture); // found, not loaded again
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, ImageIsPaddedIntoATextureOfAtLeast1024)
{
    PutPng("pictures/flower.png", 300, 200);
    cTexture texture;
    EXPECT_TRUE(texture.LoadImage("pictures/flower.png", "flower"));
    EXPECT_EQ(texture.GetName(), cString("flower"));
    EXPECT_EQ(texture.GetWidth(), 1024);
    EXPECT_EQ(texture.GetHeight(), 1024);
    EXPECT_EQ(texture.GetImageWidth(), 300);
    EXPECT_EQ(texture.GetImageHeight(), 200);
    EXPECT_EQ(texture.GetKind(), TEXTUREKIND_MIPMAPPED);
    EXPECT_FALSE(texture.HasChannelData());
    EXPECT_FLOAT_EQ(texture.GetUScale(), 299.0f / 1024.0f);
    EXPECT_FLOAT_EQ(texture.GetVScale(), 199.0f / 1024.0f);
    D3DSURFACE_DESC desc = {};
    texture.GetD3DTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_AUTOGENMIPMAP));

    std::vector<uint8_t> texels = Texels(texture);
    ASSERT_EQ(texels.size(), size_t(1024) * 1024 * 4);
    std::vector<uint8_t> picture = Picture(300, 200);
    // Counts mismatches and checks the sum once, so a broken load reports one failure instead of
    // up to a million.
    size_t wrong = 0;
    for (size_t y = 0; y < 1024; y++)
        for (size_t x = 0; x < 1024; x++)
        {
            const uint8_t* texel = &texels[(y * 1024 + x) * 4];
            if (x < 300 && y < 200)
            {
                const uint8_t* pixel = &picture[(y * 300 + x) * 4];
                // The picture is red, green, blue, alpha and the texel blue, green, red, alpha, so
                // bytes 0 and 2 change places. Pixel (10, 5) is 10, 5, 15, 200 in the picture and
                // 15, 5, 10, 200 in the texture. Outside the picture each texel must be opaque
                // white.
                wrong += texel[0] != pixel[2] || texel[1] != pixel[1] || texel[2] != pixel[0] ||
                         texel[3] != pixel[3];
            }
            else
                wrong += texel[0] != 0xFF || texel[1] != 0xFF || texel[2] != 0xFF || texel[3] != 0xFF;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, ImageSizesBeyond1024AreKeptUnrounded)
{
    struct Case
    {
        int width, height, textureWidth, textureHeight;
    };
    // Each side is raised to 1024 on its own and otherwise kept: 2048 x 512 becomes 2048 x 1024,
    // and 1500 isn't rounded up to a power of two.
    for (const Case& c : {Case{2048, 512, 2048, 1024}, Case{1500, 800, 1500, 1024}, Case{1, 1, 1024, 1024}})
    {
        PutTga("pictures/big.tga", c.width, c.height);
        cTexture texture;
        EXPECT_TRUE(texture.LoadImage("pictures/big.tga", "big"));
        EXPECT_EQ(texture.GetWidth(), c.textureWidth) << c.width;
        EXPECT_EQ(texture.GetHeight(), c.textureHeight) << c.width;
        EXPECT_EQ(texture.GetImageWidth(), c.width);
    }
}

TEST_F(TextureFile, PictureThatItsFileCannotHoldOrNoTextureCanIsRefusedBeforeDecoding)
{
    auto read = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Writes the low byte first, as TGA and BMP headers store their numbers. Bits above the lower
    // 16 are dropped, which lets put32 pass its whole value for the first half.
    auto put16 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        bytes[at] = uint8_t(value);
        bytes[at + 1] = uint8_t(value >> 8);
    };
    auto put32 = [&](std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        put16(bytes, at, value);
        put16(bytes, at + 2, value >> 16);
    };
    PutTga("pictures/whole.tga", 64, 64);
    std::vector<uint8_t> tga = read("pictures/whole.tga");
    std::filesystem::create_directories("pictures");
    ASSERT_NE(stbi_write_bmp("pictures/whole.bmp", 16, 16, 4, Picture(16, 16).data()), 0);
    std::vector<uint8_t> bmp = read("pictures/whole.bmp");

    std::vector<uint8_t> cutTga(tga.begin(), tga.begin() + tga.size() / 2);
    std::vector<uint8_t> hugeTga(tga.begin(), tga.begin() + 35); // 65279 x 5119 promised in 35 bytes
    // Bytes 12 and 14 of a TGA header hold the width and height. The expected line speaks of the
    // largest texture although the file is also far too short, so the size limit has to be tested
    // before the length.
    put16(hugeTga, 12, 65279);
    put16(hugeTga, 14, 5119);
    std::vector<uint8_t> claimingBmp(bmp.begin(), bmp.begin() + 100); // 4000 x 4000 promised in 100 bytes
    // Bytes 18 and 22 of a BMP hold the width and height. 4000 is within the texture limit, so
    // this one must fail on the file's length instead.
    put32(claimingBmp, 18, 4000);
    put32(claimingBmp, 22, 4000);
    std::vector<uint8_t> wideTga = tga;
    put16(wideTga, 12, 4097); // one column beyond the largest texture, whatever the file holds
    // a JPEG whose Huffman table lists 257 codes, one more than a table holds
    std::vector<uint8_t> codesJpeg = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x14, 0x00, 255, 2};
    codesJpeg.resize(codesJpeg.size() + 14, 0); // the other code lengths
    // The sixteen length counts are 255, 2 and fourteen zeros, 257 codes in all. The segment
    // length 0x0114 is 276 = 2 + 1 + 16 + 257, so the segment is consistent and only the number of
    // codes is wrong.
    codesJpeg.resize(codesJpeg.size() + 257, 1);
    codesJpeg.insert(codesJpeg.end(), {0xFF, 0xD9});
    PutPng("pictures/small.png", 7, 5);
    std::vector<uint8_t> claimingPng = read("pictures/small.png");
    // The 12 are the chunk's length, type and checksum of 4 bytes each, around 13 bytes of header
    // data. The offset is therefore 33, the high byte of the next chunk's big-endian length.
    size_t data = 8 + 12 + 13; // the image data's chunk follows the signature and the header chunk
    claimingPng[data] = 0x7F;  // its length now claims two gigabytes of a file of a hundred bytes
    std::vector<uint8_t> filledJpeg = codesJpeg; // the decoder skips fill bytes before the start marker too
    filledJpeg.insert(filledJpeg.begin(), {0xFF, 0xFF, 0xFF});
    // a PPM whose width has more digits than an int holds (the decoder's sum overflows), and one whose
    // largest value does, after a comment
    // a PPM of two bytes a sample, whole, which the decoder converts past the end of its buffer
    const std::string wide = "P6 69999999999 1 255\n", deep = "P5\n# grey\n2 2 4294967296\n",
                      sixteen = "P6 2 2 65535\n" + std::string(24, '\x40');
    // The 24 sample bytes are what 2 x 2 pixels of three 2-byte samples need, so this file isn't
    // short and must be refused for its sample size.
    std::vector<uint8_t> widePpm(wide.begin(), wide.end()), deepPgm(deep.begin(), deep.end()),
        sixteenPpm(sixteen.begin(), sixteen.end());
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"cut.tga", cutTga, "is too short for its 64 x 64 picture."},
        {"huge.tga", hugeTga,
         "The 65279 x 5119 picture of 'pictures/huge.tga' is larger than the largest texture."},
        {"claiming.bmp", claimingBmp, "is too short for its 4000 x 4000 picture."},
        {"wide.tga", wideTga,
         "The 4097 x 64 picture of 'pictures/wide.tga' is larger than the largest texture."},
        {"codes.jpg", codesJpeg, "File 'pictures/codes.jpg' is damaged."},
        {"filled.jpg", filledJpeg, "File 'pictures/filled.jpg' is damaged."},
        {"claiming.png", claimingPng, "File 'pictures/claiming.png' is damaged."},
        {"wide.ppm", widePpm, "File 'pictures/wide.ppm' is damaged."},
        {"deep.pgm", deepPgm, "File 'pictures/deep.pgm' is damaged."},
        {"sixteen.ppm", sixteenPpm, "File 'pictures/sixteen.ppm' is damaged."},
    };
    for (const Case& c : cases)
    {
        Put(std::string("pictures/") + c.name, c.bytes);
        cTexture texture;
        EXPECT_FALSE(texture.LoadImage((std::string("pictures/") + c.name).c_str(), "picture")) << c.name;
        EXPECT_EQ(texture.GetD3DTexture(), nullptr) << c.name;
        EXPECT_EQ(texture.GetWidth(), 0) << c.name;
        std::vector<std::string> lines = Lines();
        // Stops here if the count is wrong, because the next checks read lines[0].
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("Cannot load texture 'picture'."), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }

    // whole files of the same kinds still load
    for (const char* whole : {"pictures/whole.tga", "pictures/whole.bmp"})
    {
        cTexture texture;
        EXPECT_TRUE(texture.LoadImage(whole, "picture")) << whole;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, APngWithEmptyImageDataChunksLoadsTheSamePicture)
{
    PutPng("pictures/plain.png", 20, 10);
    std::ifstream in("pictures/plain.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // an empty image-data chunk before the first one with data, and one after it
    const std::vector<uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    size_t first = 8 + 12 + 13; // signature, then the 13-byte header chunk
    std::vector<uint8_t> padded(png.begin(), png.begin() + long(first));
    padded.insert(padded.end(), empty.begin(), empty.end());
    // Copies from the first image-data chunk up to the end chunk, which has no data and so takes
    // 12 bytes. Both insertions fall on chunk borders; anywhere else they would put the chunk
    // lengths out of step.
    padded.insert(padded.end(), png.begin() + long(first), png.end() - 12);
    padded.insert(padded.end(), empty.begin(), empty.end());
    padded.insert(padded.end(), png.end() - 12, png.end()); // the end chunk
    Put("pictures/padded.png", padded);

    cTexture plain;
    cTexture withEmpty;
    ASSERT_TRUE(plain.LoadImage("pictures/plain.png", "plain"));
    ASSERT_TRUE(withEmpty.LoadImage("pictures/padded.png", "padded"));
    EXPECT_EQ(Texels(withEmpty), Texels(plain));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextureFile, BrandPicturesOpenBesideTheProgramWithBackslashes)
{
    std::filesystem::create_directories("branding");
    std::vector<uint8_t> rgba = Picture(64, 48);
    ASSERT_NE(stbi_write_jpg("branding/splash1.jpg", 64, 48, 4, rgba.data(), 90), 0);
    Put("Data/branding/splash2.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF}); // not beside the program

    cTexture logo;
    EXPECT_TRUE(logo.LoadImage("branding\\splash1.jpg", "brandlogo1"));
    EXPECT_EQ(logo.GetImageWidth(), 64);
    EXPECT_EQ(logo.GetImageHeight(), 48);
    // Row 47 is the picture's last and column 64 the first beyond its right edge, so this is the
    // alpha of a padding texel. The colours aren't compared, since JPEG doesn't keep them exactly.
    EXPECT_EQ(Texels(logo)[(47 * 1024 + 64) * 4 + 3], 0xFF);

    cTexture other;
    EXPECT_FALSE(other.LoadImage("branding\\splash2.jpg", "brandlogo2")); // "Data" is not put in front
    Put("branding/splash3.jpg",
        std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // Bytes of no known image kind fail without a warning, unlike the damaged pictures above,
    // which print one line each.
    EXPECT_FALSE(other.LoadImage("branding\\splash3.jpg", "brandlogo3"));
    EXPECT_EQ(other.GetName(), cString("!NULL"));
    EXPECT_EQ(other.GetD3DTexture(), nullptr);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
