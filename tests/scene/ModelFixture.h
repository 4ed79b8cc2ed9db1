// What the model and animation file tests share: the start-up order of the engine (interpreter, file system,
// then the display with its resource manager) in a working folder of their own holding "Data", text files
// written into "Data/Models", binary files composed byte by byte, and a printout of a whole loaded tree that
// two loads can be compared by.
#pragma once

#include "scene/cAnimatedObject.h"
#include "scene/cSkin.h"
#include "tests/render/ResourceFixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// a binary file put together value by value, little-endian
class ByteWriter
{
public:
    ByteWriter& Int(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(char(uint32_t(v) >> (8 * i)));
        return *this;
    }
    ByteWriter& Float(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return Int(v);
    }
    ByteWriter& Floats(std::initializer_list<float> values)
    {
        for (float f : values)
            Float(f);
        return *this;
    }
    ByteWriter& Raw(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    ByteWriter& Identity() { return Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
    ByteWriter& Field(const std::string& text) // a 128-byte zero-terminated name
    {
        std::string field(128, '\0');
        field.replace(0, text.size(), text);
        return Raw(field);
    }
    std::string bytes;
};

class ModelFiles : public ResourceTest
{
protected:
    void SetUp() override
    {
        ResourceTest::SetUp();
        StartRenderer();
        platform::SetConsoleEchoed(false);
        Lines();
    }
    void TearDown() override
    {
        for (cAnimatedObject* object : objects)
            delete object;
        ResourceTest::TearDown();
    }

    cAnimatedObject* NewObject()
    {
        objects.push_back(new cAnimatedObject);
        return objects.back();
    }

    // a text file with CR LF line ends under Data/Models
    void WriteModelText(const std::string& name, const std::string& lines)
    {
        std::string text;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            text += line + "\r\n";
        WriteFile("Data/Models/" + name, text);
    }

    bool Exists(const std::string& path) { return std::filesystem::exists(folder / path); }

    std::string Read(const std::string& path)
    {
        std::ifstream in(folder / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string Hex(const void* data, size_t bytes)
    {
        std::string text;
        char digits[3];
        for (size_t i = 0; i < bytes; i++)
        {
            std::snprintf(digits, sizeof digits, "%02x", static_cast<const uint8_t*>(data)[i]);
            text += digits;
        }
        return text;
    }

    // every node: name, parent, local matrix, and for meshes the vertices, slots, skinning records and
    // bone list, as bytes where the loader copies bytes
    static std::string Describe(cAnimatedObject* object)
    {
        std::ostringstream out;
        out << object->GetName().CStr() << " save " << object->IsSaveEnabled() << " nodes "
            << object->GetNodeCount() << "\n";
        for (int i = 0; i < object->GetNodeCount(); i++)
        {
            cBone* node = object->GetNode(i);
            out << node->GetName().CStr() << " under "
                << (node->GetParent() ? node->GetParent()->GetName().CStr() : "(none)") << " save "
                << node->IsSaveEnabled() << " local " << Hex(node->GetLocalMatrix().m, 64) << "\n";
            cSkin* skin = node->GetModelCount() > 0 ? dynamic_cast<cSkin*>(node->GetModel(0)) : nullptr;
            if (!skin) continue;
            out << "  vertices " << Hex(skin->GetVertexData(), size_t(skin->GetVertexCount()) * 36) << "\n";
            for (int s = 0; s < skin->GetSlotCount(); s++)
            {
                cTexture* texture = skin->GetSlotTexture(s, 0);
                out << "  slot '" << skin->GetSlotName(s).CStr() << "' texture '"
                    << (texture ? texture->GetName().CStr() : "") << "' material '"
                    << skin->GetSlotMaterialName(s).CStr() << "' indices "
                    << Hex(skin->GetIndexData(s), size_t(skin->GetIndexCount(s)) * 2) << "\n";
            }
            out << "  skinned " << skin->IsSkinned() << " baked " << skin->IsBaked() << " records "
                << Hex(skin->GetRecords().GetData(), size_t(skin->GetRecordCount()) * sizeof(cSkinRecord))
                << "\n";
            out << "  bones";
            for (int b = 0; b < skin->GetBones().GetCount(); b++)
                out << " " << (skin->GetBones()[b] ? skin->GetBones()[b]->GetName().CStr() : "(null)");
            out << "\n";
        }
        return out.str();
    }

    static cSkin* SkinOf(cBone* node)
    {
        return node && node->GetModelCount() > 0 ? dynamic_cast<cSkin*>(node->GetModel(0)) : nullptr;
    }

    struct Vertex
    {
        float position[3];
        float normal[3];
        uint32_t colour;
        float uv[2];
    };
    static Vertex VertexOf(cSkin* skin, int i)
    {
        Vertex v;
        std::memcpy(&v, skin->GetVertexData() + 36 * i, 36);
        return v;
    }
    static std::vector<int> Indices(cSkin* skin, int slot)
    {
        std::vector<int> indices;
        const uint16_t* data = reinterpret_cast<const uint16_t*>(skin->GetIndexData(slot));
        for (int i = 0; i < skin->GetIndexCount(slot); i++)
            indices.push_back(data[i]);
        return indices;
    }

    std::vector<cAnimatedObject*> objects;
};

// two bones and a skinned quad of two triangles in two clusters, the first with a texture
const char* const twoBoneQuad = R"(*ROOT Root
*PARENT Scene_Root
*NEUTRALPOS 1 2 3
*BONE Tip
*PARENT Root
*NEUTRALROT 90 0 0
*NEUTRALPOS 0 0 5
*MESH Quad
*PARENT Scene_Root
*VERTICES 4
0 0 0
1 0 0
0 1 0
1 1 0
*INDICES 2
0 1 2
2 1 3
*NORMALS
0 0 1
0 0 1
0 0 1
0 0 1
*VERTEXCOLORS
255 255 255 255
0 0 0 0
255 0 0 128
10 20 30 255
*UVS
0 0
1 0
0 1
1 0.25
*CLUSTER leaf
*TEXTURE Textures/leaf_tex.tga
0
*CLUSTER stem
1
*DEFORMERS
Root
Tip
*WEIGHTS
1 0
0.5 0.5
0 1
0.25 0.75
)";
