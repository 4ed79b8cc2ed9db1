#include "core/cFS_File.h"

#include "base/cMemoryPool.h"
#include "core/cConsole.h"
#include "core/cFile.h"
#include "core/cFileSystem.h"
#include "platform/win.h"

#include <cstring>

namespace
{
uint8_t* NewBlock(uint32_t bytes)
{
    return static_cast<uint8_t*>(cMemoryPool::Get().Alloc(bytes, __FILE__, __LINE__));
}

void FreeBlock(uint8_t* block)
{
    if (block) cMemoryPool::Get().Free(block);
}

void LogFileError(const cString& message)
{
    if (cFileSystem* fileSystem = cFileSystem::GetFileSystem())
        fileSystem->Log(message, 4);
    else
        Log(message, 4, cString(), cString());
}
} // namespace

cFS_File::cFS_File()
    : size(0), position(0), buffer(nullptr), writable(false), onDisk(false), hasData(false), modified(false),
      capacity(0), name("<NULL>")
{
}

cFS_File::~cFS_File()
{
    FreeBlock(buffer);
}

cString cFS_File::GetPath() const
{
    return folder + "/" + name;
}

void cFS_File::Open(const cString& fileName, const cString& fileFolder)
{
    name = fileName;
    folder = fileFolder;
    modified = false;
    cString path = GetPath();
    if (!cFile::Exists(path))
    {
        hasData = false;
        writable = true;
        onDisk = false;
        return;
    }
    onDisk = true;
    writable = !cFile::IsReadOnly(path);

    cFile file;
    if (!file.Open(path, GENERIC_READ, OPEN_EXISTING))
    {
        // found but not readable: keep it from being replaced by what we could not read
        writable = false;
        LogFileError("Cannot read file '" + path + "'.");
        return;
    }
    uint32_t bytes = uint32_t(file.GetSize());
    FreeBlock(buffer);
    buffer = bytes ? NewBlock(bytes) : nullptr;
    capacity = bytes;
    uint32_t got = file.Read(bytes, buffer);
    file.Close();
    if (got != bytes)
    {
        // a partial buffer written back would cut the file short
        writable = false;
        LogFileError("Cannot read file '" + path + "' whole.");
    }
    size = got;
    position = 0;
    hasData = true;
}

bool cFS_File::Read(uint32_t count, void* destination)
{
    if (!hasData) return false;
    if (position < size)
    {
        uint32_t left = size - position;
        memcpy(destination, buffer + position, count < left ? count : left);
    }
    // a damaged count must not wrap the position back into the file, where a reader would start over
    position = count > UINT32_MAX - position ? UINT32_MAX : position + count;
    return true;
}

bool cFS_File::ReadAt(uint32_t offset, uint32_t count, void* destination)
{
    position = offset;
    return Read(count, destination);
}

bool cFS_File::ReadInt(int32_t* destination)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!Read(4, bytes)) return false;
    *destination = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24);
    return true;
}

cString cFS_File::ReadLine()
{
    // a line ends at LF, and a CR right before it goes with it: CR LF and a lone LF (scripts written on
    // this platform) both end a line; a lone CR stays in the text
    cString line;
    if (!hasData || position >= size) return line;
    uint32_t start = position;
    uint32_t end = start;
    while (end < size && buffer[end] != '\n')
        end++;
    position = end < size ? end + 1 : size;
    if (end < size && end > start && buffer[end - 1] == '\r') end--;
    if (end > start)
    {
        line.SetLength(int(end - start));
        memcpy(line.GetData(), buffer + start, end - start);
    }
    return line;
}

void cFS_File::Grow(uint32_t needed)
{
    if (needed <= capacity) return;
    // doubling keeps a file written piece by piece from being copied on every write
    uint32_t grown = capacity * 2 > needed ? capacity * 2 : needed;
    uint8_t* block = NewBlock(grown);
    if (size) memcpy(block, buffer, size);
    FreeBlock(buffer);
    buffer = block;
    capacity = grown;
}

bool cFS_File::Write(uint32_t count, const void* source)
{
    if (!writable) return false;
    if (!hasData)
    {
        FreeBlock(buffer);
        buffer = count ? NewBlock(count) : nullptr;
        capacity = count;
        if (count) memcpy(buffer, source, count);
        size = position = count;
    }
    else
    {
        uint32_t end = position + count;
        if (end > size)
        {
            Grow(end);
            // a position past the end leaves a gap; it is zeros, not stale memory
            if (position > size) memset(buffer + size, 0, position - size);
            size = end;
        }
        if (count) memcpy(buffer + position, source, count);
        position = end;
    }
    hasData = true;
    modified = true;
    return true;
}

void cFS_File::WriteLine(const cString& text)
{
    Write(uint32_t(text.GetLength()), text.CStr());
    Write(2, "\r\n");
}

void cFS_File::WriteInt(int32_t value)
{
    uint32_t v = uint32_t(value);
    uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(4, bytes);
}

void cFS_File::WriteFrom(const cFS_File* other)
{
    if (other && other->hasData) Write(other->size, other->buffer);
}

void cFS_File::FreeBuffer()
{
    FreeBlock(buffer);
    buffer = nullptr;
    capacity = 0;
    size = 0;
    hasData = false;
}

bool cFS_File::Flush()
{
    if (!modified) return true;
    cString path = GetPath();
    // the platform writes a CREATE_ALWAYS file beside the old one and puts it in its place only when the
    // handle is closed after a complete write; until then the old file stays as it was
    cFile file;
    bool written = false;
    if (!file.Open(path, GENERIC_WRITE, CREATE_ALWAYS))
    {
        MessageBoxA(nullptr, "WriteFile failed!", "Fatal Error!", MB_OK);
        file.ShowWriteFailed();
    }
    else
    {
        // after a failed write the platform discards the new file at close and keeps the old one
        bool complete = size == 0 || file.WriteBytes(buffer, size) == size;
        if (!complete) file.ShowWriteFailed();
        complete = complete && file.Flush();
        written = file.Close() && complete;
    }
    if (!written)
    {
        LogFileError("Cannot write file '" + path + "'. The file on disk is unchanged.");
        return false;
    }
    modified = false;
    return true;
}
