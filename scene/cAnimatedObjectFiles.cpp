// The model and animation files of cAnimatedObject: text models and animations as the art tools export
// them, compiled once into their binary forms, the binary readers with their checks, and the one call that
// loads model, animation and material together.
#include "scene/cAnimatedObject.h"

#include "base/WholeNumber.h"
#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cFS_File.h"
#include "core/cFileSystem.h"
#include "platform/files.h"
#include "render/cTexture.h"
#include "scene/cSkin.h"

#include <climits>
#include <cstring>

namespace
{

const float PI = 3.1415927f;
const float DEGREES = 2.0f * PI / 360.0f;
// Key times in the text animations count frames; LoadAnimation divides by this, so frame 30 lies
// at 2 seconds.
const float FRAMES_PER_SECOND = 15.0f;
const int GROUPS = 32;          // group 0 holds the triangles of no cluster; clusters take 1 to 31
const int MAX_VERTICES = 65536; // what 16-bit indices address
const int NAME_FIELD = 128;     // slot and texture names of the binary model
const int VERTEX_BYTES = 36;
const char* const MESH_MATERIAL = "SYSTEM/blendedlighted";

// One vertex exactly as it lies in the skin's vertex buffer and in the binary model: 12 + 12 + 4 +
// 8 = 36 bytes. The buffer is cast to this type and written to disk unconverted, so changing the
// order or size of a field breaks existing .v3d files.
struct cVertexRecord
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(cVertexRecord) == VERTEX_BYTES, "the vertex record of the model file is 36 bytes");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "the files hold 32-bit values");

// One line of a text model or animation: its keyword and values. A line that is empty or does not begin
// with "*" is a data row, read as if "*DATA " stood before it. Missing values read as 0 or empty.
class cTextLine
{
public:
    void Read(const cString& line)
    {
        const char* text = line.CStr();
        data = text[0] != '*';
        command.Parse("MODELFILE", 0, text, false);
        // the tokenizer names a line without words "<NULL>"; a data row's first word is its first value
        empty = command.GetArgumentCount() == 0 && command.GetCommandName() == "<NULL>";
    }
    bool Is(const char* keyword) const
    {
        if (data) return std::strcmp(keyword, "*DATA") == 0;
        return command.GetCommandName() == keyword;
    }
    bool IsNode() const { return Is("*BONE") || Is("*MODEL") || Is("*ROOT") || Is("*MESH"); }
    bool IsData() const { return data || command.GetCommandName() == "*DATA"; }
    // In a bare data row the tokenizer has taken the first number as the command name, so the
    // indices shift by one. For "1.5 2 3", Value(0) reads the name, 1.5, and Value(1) reads
    // argument 0, which is 2. For "*DATA 1.5 2 3", Value(0) is argument 0.
    float Value(int i) const
    {
        if (data)
            return i == 0 ? (empty ? 0.0f : cCommand::cArgument::ReadFloat(command.GetCommandName().CStr()))
                          : Argument(i - 1).GetFloat();
        return Argument(i).GetFloat();
    }
    cString Text(int i) const
    {
        if (data) return i == 0 ? (empty ? cString() : command.GetCommandName()) : Argument(i - 1).GetText();
        return Argument(i).GetText();
    }

private:
    // An index outside the line yields one shared empty argument, so Value and Text can be called
    // without checking how many values the line has.
    const cCommand::cArgument& Argument(int i) const
    {
        static const cCommand::cArgument none;
        return i >= 0 && i < command.GetArgumentCount() ? *command.GetArgument(i) : none;
    }

    cCommand command;
    bool data = false;
    bool empty = true;
};

// Reads a binary file's values: each read takes at most the bytes that remain, the rest reading as zeros.
class cBinaryReader
{
public:
    explicit cBinaryReader(cFS_File* file) : file(file) {}
    // The comparison keeps the unsigned subtraction from wrapping when the position is past the
    // end.
    uint32_t Left() const { return file->position < file->size ? file->size - file->position : 0; }
    void Bytes(void* destination, uint32_t count)
    {
        if (count == 0) return; // an empty list has no storage to fill
        // Cleared first, so whatever a short read leaves out is zero rather than undefined.
        std::memset(destination, 0, count);
        file->Read(count, destination);
    }
    // Builds the value from the lowest byte up, whatever the machine's byte order: the bytes 2C 01
    // 00 00 give 300.
    int32_t Int()
    {
        uint8_t b[4];
        Bytes(b, 4);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    // a count of records of that size that the rest of the file can hold
    bool Fits(int32_t count, int64_t recordBytes) const
    {
        // The product is taken in 64 bits, since a damaged count times the record size could
        // overflow 32. Callers check before they allocate, so such a count cannot ask for more
        // than the file could hold: with 100 bytes left, 2 vertices of 36 bytes fit and 3 do not.
        return count >= 0 && int64_t(count) * recordBytes <= int64_t(Left());
    }
    cString Name(uint32_t length)
    {
        cString text;
        if (length == 0) return text;
        text.SetLength(int(length));
        Bytes(text.GetData(), length);
        return text;
    }
    cString Field()
    {
        char field[NAME_FIELD + 1];
        Bytes(field, NAME_FIELD);
        field[NAME_FIELD] = 0;
        return cString(field);
    }

private:
    cFS_File* file;
};

// Writes a binary file, remembering whether every write was taken.
class cBinaryWriter
{
public:
    explicit cBinaryWriter(cFS_File* file) : file(file)
    {
        // the old content goes: a shorter new file must not keep its tail
        file->FreeBuffer();
        file->SetPosition(0);
    }
    void Bytes(const void* source, uint32_t count)
    {
        // The write stands first in the condition, so it is attempted even after an earlier one
        // failed, and ok, once false, stays false.
        if (count > 0) ok = file->Write(count, source) && ok;
    }
    void Int(int32_t value)
    {
        uint32_t v = uint32_t(value);
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void Field(const cString& text)
    {
        // The array starts as zeros and at most 127 characters are copied, so the field is always
        // terminated. A longer name reads back shortened.
        char field[NAME_FIELD] = {};
        int length = text.GetLength() < NAME_FIELD - 1 ? text.GetLength() : NAME_FIELD - 1;
        std::memcpy(field, text.CStr(), size_t(length));
        Bytes(field, NAME_FIELD);
    }
    // true when the file was written whole and is on disk
    bool Finish() { return file->Flush() && ok; }

private:
    cFS_File* file;
    bool ok = true;
};

cFileSystem* Files()
{
    return cFileSystem::GetFileSystem();
}

// the file opened whole when it is on disk, else null
cFS_File* OpenPresent(const cString& name)
{
    cFileSystem* files = Files();
    if (!files) return nullptr;
    // Open gives a file object even for a name with nothing on disk, so Exists decides, and an
    // unwanted object is closed again.
    cFS_File* file = files->Open(name);
    if (file->Exists()) return file;
    files->Close(file);
    return nullptr;
}

// The node's first model if it is a skin; null for a null node, a plain bone or another kind of
// model.
cSkin* SkinOf(cBone* node)
{
    return node && node->GetModelCount() > 0 ? dynamic_cast<cSkin*>(node->GetModel(0)) : nullptr;
}

cString TextureName(const cString& path)
{
    // "Textures/leaf_tex.tga" names the texture leaf_tex; a path too short for both cuts names none
    int length = path.GetLength() - 9 - 4;
    return length > 0 ? path.Mid(9, length) : cString();
}

// Tells which heading the data rows being read belong to. Pass 1 uses the values up to
// SECTION_CLUSTER, pass 2 the last two; rows under SECTION_NONE are skipped.
enum Section
{
    SECTION_NONE,
    SECTION_VERTICES,
    SECTION_INDICES,
    SECTION_NORMALS,
    SECTION_COLOURS,
    SECTION_UVS,
    SECTION_CLUSTER,
    SECTION_DEFORMERS,
    SECTION_WEIGHTS
};

// what the first pass over a text model keeps while it reads
struct cModelReading
{
    cBone* node = nullptr;
    cSkin* skin = nullptr;
    Section section = SECTION_NONE;
    int row = 0;
    // Both arrays are indexed by group number, not by slot; FinishMesh maps one to the other.
    cString groupNames[GROUPS];
    cString groupTextures[GROUPS];
    // the current mesh's triangles: three index entries each, and a group number per entry
    cArray<int32_t> indices;
    cArray<int32_t> groups;
    bool hasLists = false;
    int highestGroup = 0;
    int declaredVertices = 0;
    int declaredTriangles = 0;
    int limit = 0; // no section can have more rows than the file has bytes

    ~cModelReading()
    {
        indices.Clear();
        groups.Clear();
    }

    // Turns a declared count into one that can be allocated: a negative one becomes 0, and the
    // rest are held to the file's size in bytes and to the caller's limit. In a file of 5,000
    // bytes, 1,000,000 declared vertices become 5,000.
    int Count(float value, int most) const
    {
        int n = ToWhole(value);
        if (n < 0) return 0;
        if (n > limit) n = limit;
        return n < most ? n : most;
    }

    cVertexRecord* Vertex(int i) const
    {
        return reinterpret_cast<cVertexRecord*>(skin->GetVertexData() + i * VERTEX_BYTES);
    }

    // Hands the gathered triangles to the skin, sorted into slots by group. It runs at every node
    // line and once after the last line, and returns at once when no mesh is open.
    void FinishMesh()
    {
        if (!skin) return;
        int vertexCount = skin->GetVertexCount();
        // one skinning record per vertex, also for vertices that got no row
        while (skin->GetRecordCount() < vertexCount)
            skin->AddVertex(0, 0, 0);
        if (hasLists)
        {
            int entries = indices.GetCount();
            // a triangle naming a vertex the mesh lacks is drawn as nothing
            for (int t = 0; t + 2 < entries; t += 3)
                for (int k = 0; k < 3; k++)
                    if (indices[t + k] < 0 || indices[t + k] >= vertexCount)
                    {
                        // The entries are zeroed rather than removed, because the groups array is
                        // parallel to this one and would fall out of step.
                        indices[t] = indices[t + 1] = indices[t + 2] = 0;
                        break;
                    }
            int slot = 0;
            for (int g = 0; g <= highestGroup; g++)
            {
                // The slot number advances only past a group with entries, so the next group
                // reuses an empty one. With nothing in group 0, six entries in group 1 and three
                // in group 2, group 1 fills slot 0 and group 2 slot 1.
                int k = 0;
                for (int e = 0; e < entries; e++)
                    if (groups[e] == g) k++;
                skin->EnsureSlots(slot + 1);
                skin->ResizeIndices(slot, k);
                skin->SetIndexCount(slot, k, false);
                uint16_t* out = reinterpret_cast<uint16_t*>(skin->GetIndexData(slot));
                // The entries keep their order, and the three of a triangle share one group
                // number, so triangles stay whole. The cast loses nothing: every index is 0 or
                // below the vertex count, which is at most 65536.
                for (int e = 0, n = 0; e < entries && out; e++)
                    if (groups[e] == g) out[n++] = uint16_t(indices[e]);
                skin->SetSlotName(slot, groupNames[g]);
                if (groupTextures[g].GetLength() > 0) skin->SetSlotTextureByName(slot, groupTextures[g], 0);
                if (k > 0) slot++;
            }
            // Emptied so that a following mesh without *INDICES does not get these triangles.
            indices.SetCount(0);
            groups.SetCount(0);
            hasLists = false;
        }
        cBody::RegisterMaterialProperties(node);
        skin = nullptr;
    }
};

} // namespace

// pass 1 and pass 2 over the text model; false when there is none
bool cAnimatedObject::ReadTextModel(const cString& name)
{
    // The file is read twice because a parent or deformer may be a node defined further down. Pass
    // 1 creates every node and its geometry, pass 2 connects them by name.
    cFS_File* file = OpenPresent("Models/" + name + ".v3dt");
    if (!file) return false;
    cFileSystem* files = Files();

    cModelReading reading;
    reading.limit = int(file->GetSize() < uint32_t(INT_MAX) ? file->GetSize() : uint32_t(INT_MAX));
    cTextLine line;

    // pass 1: the nodes, their neutral poses, the geometry and its groups
    file->SetPosition(0);
    while (file->GetPosition() < file->GetSize())
    {
        line.Read(file->ReadLine());
        if (line.IsNode())
        {
            reading.FinishMesh();
            cBone* node = NEW cBone;
            node->SetName(line.Text(0));
            if (line.Is("*MESH"))
            {
                reading.skin = NEW cSkin;
                node->AddModel(reading.skin); // the node's save flag goes on with its mesh
            }
            AddNode(node);
            reading.node = node;
            reading.section = SECTION_NONE;
            continue;
        }
        if (!reading.node) continue;
        cSkin* skin = reading.skin;
        // A keyword ends the section, which keeps the rows of an unknown block from being read as,
        // say, more vertices. *TEXTURE is excepted so that it may stand between a *CLUSTER heading
        // and its rows.
        if (skin && !line.IsData() && !line.Is("*TEXTURE")) reading.section = SECTION_NONE;
        if (line.Is("*NEUTRALPOS"))
        {
            // Elements 12 to 14 of the matrix are the translation. The x axis is mirrored here and
            // likewise in vertices, normals and animation keys; changing the sign in one place
            // alone would pull mesh and skeleton apart.
            cMatrix4 local = reading.node->GetLocalMatrix();
            local.m[12] = -line.Value(0);
            local.m[13] = line.Value(1);
            local.m[14] = line.Value(2);
            reading.node->SetLocalMatrix(local);
            continue;
        }
        if (line.Is("*NEUTRALROT"))
        {
            cMatrix4 local = reading.node->GetLocalMatrix();
            // A turn about the mirrored x axis keeps its sign, the other two change theirs. The
            // values come in the reverse order of a *LOCALROT line, so value 2 is passed first.
            cMatrix4::SetRotationXYZ(local, line.Value(2) * DEGREES, -line.Value(1) * DEGREES,
                                     -line.Value(0) * DEGREES);
            reading.node->SetLocalMatrix(local);
            continue;
        }
        if (!skin) continue;
        Section started = SECTION_NONE;
        if (line.Is("*VERTICES"))
        {
            int n = reading.Count(line.Value(0), MAX_VERTICES);
            skin->ResizeVertices(n);
            skin->SetVertexCount(n, true);
            // Every vertex starts at zero and opaque white, so one without rows in the file still
            // has defined contents.
            for (int i = 0; i < skin->GetVertexCount(); i++)
            {
                *reading.Vertex(i) = cVertexRecord{};
                reading.Vertex(i)->colour = 0xFFFFFFFFu;
            }
            skin->GetRecords().SetCount(0);
            reading.declaredVertices = skin->GetVertexCount();
            started = SECTION_VERTICES;
        }
        else if (line.Is("*INDICES"))
        {
            // With n at most 715,827,882 the product 3 * n still fits an int.
            int n = reading.Count(line.Value(0), INT_MAX / 3);
            reading.indices.SetCount(3 * n);
            reading.groups.SetCount(3 * n);
            for (int e = 0; e < 3 * n; e++)
                reading.indices[e] = reading.groups[e] = 0;
            reading.hasLists = true;
            reading.highestGroup = 0;
            reading.declaredTriangles = n;
            started = SECTION_INDICES;
        }
        else if (line.Is("*NORMALS"))
            started = SECTION_NORMALS;
        else if (line.Is("*VERTEXCOLORS"))
            started = SECTION_COLOURS;
        else if (line.Is("*UVS"))
            started = SECTION_UVS;
        else if (line.Is("*CLUSTER"))
        {
            // Group numbers end at 31, so a 32nd cluster is folded into the 31st and its triangles
            // share that cluster's slot.
            if (reading.highestGroup < GROUPS - 1)
            {
                reading.highestGroup++;
                reading.groupNames[reading.highestGroup] = line.Text(0);
            }
            else
                Log("Too many clusters in mesh '" + reading.node->GetName() + "'. Cluster '" + line.Text(0) +
                        "' joins '" + reading.groupNames[reading.highestGroup] + "'.",
                    3);
            started = SECTION_CLUSTER;
        }
        else if (line.Is("*TEXTURE"))
        {
            // Belongs to the latest cluster, or to group 0 when none has begun. Section and row
            // stay as they are, so the cluster's rows may go on afterwards.
            reading.groupTextures[reading.highestGroup] = TextureName(line.Text(0));
            continue;
        }
        if (started != SECTION_NONE)
        {
            reading.section = started;
            reading.row = 0;
            continue;
        }
        if (!line.IsData()) continue;

        // Counted for surplus rows too, so those fall outside the range checks below and are
        // ignored.
        int r = reading.row++;
        int vertexCount = skin->GetVertexCount();
        switch (reading.section)
        {
        case SECTION_VERTICES:
            if (r < reading.declaredVertices && skin->GetRecordCount() == r)
            {
                float x = -line.Value(0), y = line.Value(1), z = line.Value(2);
                cVertexRecord* v = reading.Vertex(r);
                v->position[0] = x;
                v->position[1] = y;
                v->position[2] = z;
                v->colour = 0xFFFFFFFFu;
                skin->AddVertex(x, y, z);
            }
            break;
        case SECTION_INDICES:
            if (r < reading.declaredTriangles)
            {
                // Mirroring x turns every triangle inside out, and swapping the last two corners
                // undoes it: the row 4 5 6 is stored as 4, 6, 5.
                reading.indices[3 * r] = ToWhole(line.Value(0));
                reading.indices[3 * r + 1] = ToWhole(line.Value(2)); // the winding is reversed
                reading.indices[3 * r + 2] = ToWhole(line.Value(1));
            }
            break;
        case SECTION_NORMALS:
            if (r < vertexCount)
            {
                cVector3 normal(-line.Value(0), line.Value(1), line.Value(2));
                std::memcpy(reading.Vertex(r)->normal, &normal, 12);
                skin->SetVertexNormal(r, normal);
            }
            break;
        case SECTION_COLOURS:
            if (r < vertexCount)
            {
                uint32_t channel[4];
                // Each channel keeps only its low 8 bits. The row gives red, green, blue, alpha,
                // and the packed order is alpha, red, green, blue: 255 128 0 255 becomes
                // 0xFFFF8000. A result of 0 is replaced by opaque white.
                for (int c = 0; c < 4; c++)
                    channel[c] = uint32_t(ToWhole(line.Value(c))) & 0xFF;
                uint32_t colour = channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
                reading.Vertex(r)->colour = colour ? colour : 0xFFFFFFFFu;
            }
            break;
        case SECTION_UVS:
            if (r < vertexCount)
            {
                reading.Vertex(r)->uv[0] = line.Value(0);
                // The v axis runs the other way than in the file: 0.25 becomes 0.75.
                reading.Vertex(r)->uv[1] = 1 - line.Value(1);
            }
            break;
        case SECTION_CLUSTER:
            if (reading.hasLists)
            {
                // The row holds a triangle number, counted from 0 in the order of the *INDICES
                // rows. All three entries get the cluster's group; a triangle named by two
                // clusters stays with the later one.
                int t = ToWhole(line.Value(0));
                if (t >= 0 && t < reading.declaredTriangles)
                    for (int k = 0; k < 3; k++)
                        reading.groups[3 * t + k] = reading.highestGroup;
            }
            break;
        default:
            break;
        }
    }
    reading.FinishMesh();

    // pass 2: the hierarchy, the mesh materials and the skinning. The n-th node line names the n-th node
    // that pass 1 made, so that nodes of one name each get their own parent.
    cBone* node = nullptr;
    cSkin* skin = nullptr;
    Section section = SECTION_NONE;
    int row = 0;
    int ordinal = 0;
    file->SetPosition(0);
    while (file->GetPosition() < file->GetSize())
    {
        line.Read(file->ReadLine());
        if (line.IsNode())
        {
            // Relies on LoadModel having emptied the list before pass 1, so that entry 0 belongs
            // to the first node line.
            node = ordinal < nodes.GetCount() ? nodes[ordinal] : nullptr;
            ordinal++;
            skin = nullptr;
            section = SECTION_NONE;
            if (line.Is("*MESH"))
            {
                skin = SkinOf(node);
                if (skin) skin->SetMaterial(MESH_MATERIAL);
            }
            continue;
        }
        if (skin && !line.IsData()) section = SECTION_NONE;
        if (line.Is("*PARENT"))
        {
            if (!node) continue;
            cString parentName = line.Text(0);
            cBone* parent = parentName == "Scene_Root" ? this : FindNode(parentName);
            // A node that gets no parent stays outside the tree but remains in the list. An
            // attachment that would close a circle is refused, since walking such a tree would
            // never end.
            if (!parent)
                Log("Cannot find parent '" + parentName + "' of '" + node->GetName() + "'.", 3);
            else if (parent == node || node->IsAncestorOf(parent))
                Log("Cannot attach '" + node->GetName() + "' to '" + parentName +
                        "'. It would be its own ancestor.",
                    3);
            else
            {
                if (node->GetParent()) node->GetParent()->RemoveChild(node);
                node->Attach(parent);
            }
            continue;
        }
        if (!skin) continue;
        if (line.Is("*DEFORMERS") || line.Is("*WEIGHTS"))
        {
            section = line.Is("*DEFORMERS") ? SECTION_DEFORMERS : SECTION_WEIGHTS;
            row = 0;
            continue;
        }
        if (!line.IsData()) continue;
        int r = row++;
        if (section == SECTION_DEFORMERS)
        {
            cString boneName = line.Text(0);
            cBone* bone = FindNode(boneName);
            // An unknown bone is entered as null to hold its place: value i of a weight row
            // belongs to deformer i, and leaving one out would shift the later columns.
            skin->GetBones().Add(bone);
            if (bone)
                skin->EnableSkinning();
            else
                Log("Cannot find deformer '" + boneName + "' of '" + node->GetName() + "'.", 3);
        }
        else if (section == SECTION_WEIGHTS && r < skin->GetRecordCount())
        {
            cArray<cBone*>& bones = skin->GetBones();
            for (int i = 0; i < bones.GetCount(); i++)
                skin->AssignWeight(r, bones[i], line.Value(i));
        }
    }

    // Written before FinishModel runs, so the binary holds unscaled, untinted values and can be
    // loaded at any scale and tint.
    if (WriteBinaryModel(name))
    {
        // only now is the text form safe to lose
        cString path = file->GetPath();
        // The path is copied before the file object is given up, and the file is closed before it
        // is deleted, since Windows can refuse to delete an open file.
        files->Close(file);
        DeleteFileA(path.CStr());
    }
    else
    {
        Log("Cannot write model '" + name + "'. The text model is kept.", 3);
        files->Close(file);
    }
    return true;
}

// Layout: the node count; per node its name, matrix, parent index, mesh flag and, for a mesh,
// vertices, slots and skinning records; then per node a list of bone indices. ReadBinaryModel
// reads the same order, so the two must change together. The bones come after all nodes because a
// skin may refer to a node further down.
bool cAnimatedObject::WriteBinaryModel(const cString& name)
{
    cFS_File* file = Files()->Open("Models/" + name + ".v3d");
    cBinaryWriter out(file);
    int count = nodes.GetCount();
    out.Int(count);
    for (int i = 0; i < count; i++)
    {
        cBone* node = nodes[i];
        const cString& nodeName = node->GetName();
        out.Int(nodeName.GetLength());
        out.Bytes(nodeName.CStr(), uint32_t(nodeName.GetLength()));
        out.Bytes(node->GetLocalMatrix().m, 64);
        cBone* parent = dynamic_cast<cBone*>(node->GetParent());
        // Parents are stored as positions in the node list, which the reader rebuilds in the same
        // order; -1 stands for the object.
        out.Int(parent && parent != this ? nodes.Find(parent) : -1);
        cSkin* skin = SkinOf(node);
        out.Int(skin ? 1 : 0);
        if (!skin) continue;
        int vertexCount = skin->GetVertexCount();
        out.Int(vertexCount);
        out.Bytes(skin->GetVertexData(), uint32_t(vertexCount * VERTEX_BYTES));
        out.Int(skin->GetSlotCount());
        for (int s = 0; s < skin->GetSlotCount(); s++)
        {
            int indexCount = skin->GetIndexCount(s);
            out.Int(indexCount);
            out.Bytes(skin->GetIndexData(s), uint32_t(indexCount * 2));
            out.Field(skin->GetSlotName(s));
            cTexture* texture = skin->GetSlotTexture(s, 0);
            out.Field(texture ? texture->GetName() : cString());
        }
        out.Int(skin->IsSkinned() ? 1 : 0);
        if (skin->IsSkinned())
        {
            // No record count is written and the reader takes one per vertex, so missing records
            // are filled with an empty one.
            cSkinRecord empty = {};
            for (int v = 0; v < vertexCount; v++)
                out.Bytes(v < skin->GetRecordCount() ? &skin->GetRecord(v) : &empty, sizeof(cSkinRecord));
        }
    }
    for (int i = 0; i < count; i++)
    {
        cSkin* skin = SkinOf(nodes[i]);
        if (!skin || !skin->IsSkinned())
        {
            // A node without skinning still writes a 0, since the lists are matched to nodes by
            // position alone.
            out.Int(0);
            continue;
        }
        cArray<cBone*>& bones = skin->GetBones();
        out.Int(bones.GetCount());
        for (int b = 0; b < bones.GetCount(); b++)
            out.Int(bones[b] ? nodes.Find(bones[b]) : -1);
    }
    bool written = out.Finish();
    Files()->Close(file);
    return written;
}

// false when the file is missing or refused; a refused file leaves no nodes
bool cAnimatedObject::ReadBinaryModel(const cString& name)
{
    cFS_File* file = OpenPresent("Models/" + name + ".v3d");
    if (!file)
    {
        Log("Cannot find model '" + name + "'.", 3);
        return false;
    }
    cFileSystem* files = Files();
    cBinaryReader in(file);
    // Entry i belongs to nodes[i]. Attaching waits until the end, because a parent may come later
    // in the file.
    cArray<int32_t> parents;
    // Turns false at the first failed check; from then on the loops stop, nothing is attached and
    // the nodes are deleted.
    bool sound = true;
    int32_t count = in.Int();
    // the smallest node record: name length, matrix, parent and mesh flag
    sound = in.Fits(count, 4 + 64 + 4 + 4);
    for (int i = 0; sound && i < count; i++)
    {
        int32_t length = in.Int();
        // The check stores its result and leaves the loop on failure, before anything of that size
        // is allocated.
        if (!(sound = in.Fits(length, 1))) break;
        cBone* node = NEW cBone;
        node->SetName(in.Name(uint32_t(length)));
        // Listed at once, so that DeleteNodes can free it when a later check fails.
        AddNode(node);
        cMatrix4 local;
        in.Bytes(local.m, 64);
        node->SetLocalMatrix(local);
        parents.Add(in.Int());
        if (in.Int() == 0) continue;

        cSkin* skin = NEW cSkin;
        node->AddModel(skin);
        int32_t vertexCount = in.Int();
        if (!(sound = in.Fits(vertexCount, VERTEX_BYTES))) break;
        skin->ResizeVertices(vertexCount);
        skin->SetVertexCount(vertexCount, false);
        in.Bytes(skin->GetVertexData(), uint32_t(vertexCount * VERTEX_BYTES));
        int32_t slotCount = in.Int();
        if (!(sound = in.Fits(slotCount, 4 + 2 * NAME_FIELD))) break;
        for (int s = 0; sound && s < slotCount; s++)
        {
            int32_t indexCount = in.Int();
            if (!(sound = in.Fits(indexCount, 2))) break;
            skin->EnsureSlots(s + 1);
            skin->ResizeIndices(s, indexCount);
            skin->SetIndexCount(s, indexCount, false);
            uint16_t* indices = reinterpret_cast<uint16_t*>(skin->GetIndexData(s));
            if (indexCount > 0) in.Bytes(indices, uint32_t(indexCount * 2));
            for (int k = 0; k < indexCount && sound; k++)
                sound = indices[k] < vertexCount;
            cString slotName = in.Field();
            cString textureName = in.Field();
            if (slotName.GetLength() > 0) skin->SetSlotName(s, slotName);
            if (textureName.GetLength() > 0) skin->SetSlotTextureByName(s, textureName, 0);
        }
        if (!sound) break;
        bool skinned = in.Int() != 0;
        if (skinned)
        {
            if (!(sound = in.Fits(vertexCount, sizeof(cSkinRecord)))) break;
            // The records are read as raw bytes, so the layout of cSkinRecord is part of the file
            // format.
            skin->GetRecords().SetCount(vertexCount);
            in.Bytes(skin->GetRecords().GetData(), uint32_t(vertexCount * int(sizeof(cSkinRecord))));
            skin->SetSkinned(true);
        }
        skin->SetMaterial(MESH_MATERIAL);
        cBody::RegisterMaterialProperties(node);
    }
    // the parents: every index names a node, and no chain of parents runs in a circle
    for (int i = 0; sound && i < parents.GetCount(); i++)
    {
        int32_t parent = parents[i];
        sound = parent >= -1 && parent < count && parent != i;
        for (int steps = 0; sound && parent >= 0; steps++)
        {
            sound = steps < count;
            parent = sound ? parents[parent] : -1;
        }
    }
    for (int i = 0; sound && i < count; i++)
    {
        int32_t bones = in.Int();
        if (!(sound = in.Fits(bones, 4))) break;
        // Entries for a node without a skin are read and dropped, which keeps the reader in step
        // with the file.
        cSkin* skin = SkinOf(nodes[i]);
        for (int b = 0; sound && b < bones; b++)
        {
            int32_t entry = in.Int();
            sound = entry >= -1 && entry < count;
            if (sound && skin) skin->GetBones().Add(entry >= 0 ? nodes[entry] : nullptr);
        }
    }
    if (sound)
        for (int i = 0; i < count; i++)
            nodes[i]->Attach(parents[i] >= 0 ? static_cast<cModule*>(nodes[parents[i]]) : this);
    parents.Clear();
    cString path = file->GetPath();
    files->Close(file);
    if (sound) return true;
    Log("Cannot load model '" + name + "'. The file '" + path + "' is damaged.", 3);
    // No node has been attached on this path, so DeleteNodes finds them all loose and deletes
    // each.
    DeleteNodes();
    return false;
}

// Brings freshly read nodes, from either file form, to the requested scale and tint, then poses
// them. It may run just once per load, as the scale is multiplied into the stored values.
void cAnimatedObject::FinishModel(uint32_t tint)
{
    for (int i = 0; i < nodes.GetCount(); i++)
    {
        cBone* node = nodes[i];
        cMatrix4 local = node->GetLocalMatrix();
        // Only translations and positions are scaled; rotations and normals do not change under a
        // uniform scale.
        for (int c = 12; c < 15; c++)
            local.m[c] *= modelScale;
        node->SetLocalMatrix(local);
        cSkin* skin = SkinOf(node);
        if (!skin) continue;
        for (int v = 0; v < skin->GetVertexCount(); v++)
        {
            cVertexRecord* vertex =
                reinterpret_cast<cVertexRecord*>(skin->GetVertexData() + v * VERTEX_BYTES);
            for (int c = 0; c < 3; c++)
                vertex->position[c] *= modelScale;
            // Only vertices of full white take the tint, and they keep their alpha: 0x80FFFFFF
            // with the tint 0xFFFF0000 becomes 0x80FF0000.
            if ((vertex->colour & 0xFFFFFF) == 0xFFFFFF)
                vertex->colour = (vertex->colour & 0xFF000000u) | (tint & 0xFFFFFF);
        }
        if (skin->IsSkinned())
        {
            // The skin's records hold their own copy of the positions, which must match the scaled
            // vertices.
            for (int r = 0; r < skin->GetRecordCount(); r++)
                skin->GetRecords()[r].position = skin->GetRecords()[r].position * modelScale;
            skin->SetVisible(false);
        }
    }
    // the exporter's axes to the engine's: a turn of -90 degrees about x
    cMatrix4 local = GetLocalMatrix();
    const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    // Only the 3 x 3 part is replaced, so the object keeps its position but loses any earlier
    // turn. A point at (0, 0, 1) in the file ends up at (0, 1, 0).
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            local.m[4 * row + col] = rows[3 * row + col];
    SetLocalMatrix(local);
    // the bind pass with the skins hidden, then the visible pass on which each skin bakes and skins
    UpdateTransform(cMatrix4(), false);
    for (int i = 0; i < nodes.GetCount(); i++)
        if (cSkin* skin = SkinOf(nodes[i]))
            if (skin->IsSkinned()) skin->SetVisible(true);
    UpdateTransform(cMatrix4(), false);
    Update(1.0f, 0);
}

void cAnimatedObject::LoadModel(float scale, uint32_t tint, const cString& name)
{
    // The object's name gets dots for slashes, "props/tree" becoming "props.tree"; the file is
    // still looked up under the name as given.
    cString objectName = name;
    for (int i = 0; i < objectName.GetLength(); i++)
        if (objectName.GetData()[i] == '/' || objectName.GetData()[i] == '\\') objectName.GetData()[i] = '.';
    SetName(objectName);
    EnableSave();
    modelScale = scale;
    // Only the list is emptied; nodes of an earlier load are not deleted here, which is why Load
    // calls Unload first.
    nodes.SetCount(0);
    // The text form is tried first, so a new export replaces an older binary. When neither can be
    // read, the object is left out of saving.
    if (!ReadTextModel(name) && !ReadBinaryModel(name)) DisableSave();
    FinishModel(tint);
}

// Fills one animation slot of the tracks from the text or the binary file, then adjusts key times
// and positions. The model has to be loaded before, since the nodes and modelScale come from it.
void cAnimatedObject::LoadAnimation(int slot, bool loop, float speed, const cString& name)
{
    if (slot < 0) return;
    cFileSystem* files = Files();
    if (cFS_File* text = OpenPresent("Models/" + name + ".vant"))
    {
        cTextLine line;
        cBone* node = nullptr;
        text->SetPosition(0);
        while (text->GetPosition() < text->GetSize())
        {
            line.Read(text->ReadLine());
            // A name that is no bone of this tree sets node to null, and its keys are skipped
            // until the next node line.
            if (line.IsNode())
                node = dynamic_cast<cBone*>(FindInTree(line.Text(0)));
            else if (node && line.Is("*LOCALPOS"))
            {
                cBoneTrack* track = node->GetTrack(slot);
                track->SetPositionKey(line.Value(0) / FRAMES_PER_SECOND,
                                      cVector3(-line.Value(1), line.Value(2), line.Value(3)));
                track->SetLoop(loop);
            }
            else if (node && line.Is("*LOCALROT"))
                node->GetTrack(slot)->SetRotationKey(
                    line.Value(0) / FRAMES_PER_SECOND,
                    cVector3(line.Value(1) * DEGREES, -line.Value(2) * DEGREES, -line.Value(3) * DEGREES));
        }
        cFS_File* binary = files->Open("Models/" + name + ".van");
        cBinaryWriter out(binary);
        // The tracks are stored in the order of the node list without names, so the file fits just
        // a model whose nodes come in that order. Speed and scale are applied further down and do
        // not enter the file.
        out.Int(nodes.GetCount());
        for (int i = 0; i < nodes.GetCount(); i++)
        {
            cBoneTrack* track = nodes[i]->GetTrack(slot);
            out.Int(track->GetKeyCount());
            out.Bytes(track->GetKeys().GetData(), uint32_t(track->GetKeyCount() * int(sizeof(cBoneKey))));
        }
        bool written = out.Finish();
        files->Close(binary);
        cString path = text->GetPath();
        files->Close(text);
        if (written)
            DeleteFileA(path.CStr());
        else
            Log("Cannot write animation '" + name + "'. The text animation is kept.", 3);
    }
    else if (cFS_File* binary = OpenPresent("Models/" + name + ".van"))
    {
        // checked whole before any track changes, so a damaged file changes none
        cBinaryReader in(binary);
        int32_t count = in.Int();
        bool sound = count >= 0;
        // When the file and the model differ in number, only the tracks both have are read.
        int read = count < nodes.GetCount() ? count : nodes.GetCount();
        for (int i = 0; sound && i < read; i++)
        {
            int32_t keys = in.Int();
            sound = in.Fits(keys, sizeof(cBoneKey));
            binary->SetPosition(binary->GetPosition() +
                                (sound ? uint32_t(keys) * uint32_t(sizeof(cBoneKey)) : 0));
        }
        // Back to just behind the track count, which takes the first 4 bytes.
        binary->SetPosition(4);
        for (int i = 0; sound && i < read; i++)
        {
            int32_t keys = in.Int();
            cBoneTrack* track = nodes[i]->GetTrack(slot);
            track->GetKeys().SetCount(keys);
            if (keys > 0) in.Bytes(track->GetKeys().GetData(), uint32_t(keys) * uint32_t(sizeof(cBoneKey)));
            track->SetLoop(loop);
        }
        if (!sound)
            Log("Cannot load animation '" + name + "'. The file '" + binary->GetPath() + "' is damaged.", 3);
        files->Close(binary);
    }
    else
        Log("Cannot find animation '" + name + "'.", 3);

    // a speed of 0 would divide by zero: the key times then stay as the file gives them
    float divisor = speed != 0 ? speed : 1.0f;
    // At a speed of 2 a key at 3 seconds moves to 1.5. Positions get the model's scale, as
    // FinishModel gave it to the nodes' own translations.
    for (int i = 0; i < nodes.GetCount(); i++)
    {
        cBoneTrack* track = nodes[i]->GetTrack(slot);
        cArray<cBoneKey>& keys = track->GetKeys();
        for (int k = 0; k < keys.GetCount(); k++)
        {
            keys[k].time = keys[k].time / divisor;
            keys[k].position = keys[k].position * modelScale;
        }
    }
}

// The order matters: Unload first, because LoadModel only empties the list; the animation after
// the model, whose nodes and scale it uses; the material last, because the model readers assign a
// default one to each mesh.
void cAnimatedObject::Load(const cString& model, const cString& animation, const cString& material,
                           float scale, bool loop, bool pingPong, float speed)
{
    Unload();
    LoadModel(scale, 0xFFFFFFFFu, model);
    LoadAnimation(0, loop, speed, animation);
    SetAnimationPingPong(0, pingPong);
    SetMaterialByName(material);
}
