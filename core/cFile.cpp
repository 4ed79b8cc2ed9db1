/*
 * Carries out file operations as direct platform calls on one handle and turns their results into
 * counts or flags. Open must succeed before data is read or written; Close, or the destructor,
 * releases the handle and returns the object to its closed state. A failed read or write call
 * shows a box and execution continues, so callers have to check the result.
 */
#include "core/cFile.h"

#include "platform/win.h"

namespace
{
const char* const kNoName = "/*Noname*/";
}

cFile::cFile()
{
    Reset();
}

cFile::~cFile()
{
    Close();
}

void cFile::Reset()
{
    handle = INVALID_HANDLE_VALUE;
    path = kNoName;
}

void cFile::ShowFatal(const char* text)
{
    MessageBoxA(nullptr, text, "Fatal Error!", MB_OK);
}

bool cFile::Open(const cString& name, DWORD access, DWORD disposition)
{
    handle = CreateFileA(name.CStr(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    path = name;
    return true;
}

uint32_t cFile::Read(uint32_t count, void* destination)
{
    // An empty request never touches destination, so a null buffer is fine for an empty file.
    if (count == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(handle, destination, count, &done, nullptr)) ShowFatal("ReadFile failed!");
    // A short read is boxed as well: 60 bytes out of 100 show this message and return 60.
    if (done != count) ShowFatal("Read failed!");
    return done;
}

bool cFile::ReadExact(uint32_t count, void* destination)
{
    if (count == 0) return true;
    DWORD done = 0;
    if (!ReadFile(handle, destination, count, &done, nullptr)) ShowFatal("ReadFile failed!");
    return done == count;
}

uint32_t cFile::ReadBytes(void* destination, uint32_t size)
{
    if (size == 0) return 0;
    DWORD done = 0;
    if (!ReadFile(handle, destination, size, &done, nullptr)) ShowFatal("ReadFile failed!");
    return done;
}

uint32_t cFile::WriteBytes(const void* data, uint32_t size)
{
    if (size == 0) return 0;
    DWORD done = 0;
    if (!WriteFile(handle, data, size, &done, nullptr))
    {
        ShowFatal("WriteFile failed!");
        return 0;
    }
    return done;
}

void cFile::ShowWriteFailed()
{
    ShowFatal("Write failed!");
}

uint64_t cFile::GetSize()
{
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    // Widened before the shift, since a DWORD has 32 bits: high 1 and low 5 give 4294967301.
    return (uint64_t(high) << 32) | low;
}

bool cFile::Flush()
{
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
}

bool cFile::Close()
{
    // Closing twice is harmless, so the destructor may follow an explicit Close.
    if (handle == INVALID_HANDLE_VALUE) return true;
    bool closed = CloseHandle(handle);
    Reset();
    return closed;
}

bool cFile::Exists(const cString& name)
{
    // asked without opening the file, so a file that is there but cannot be read still counts as there
    // and is never taken for a missing one (and replaced)
    DWORD attributes = GetFileAttributesA(name.CStr());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool cFile::IsReadOnly(const cString& name)
{
    // For a missing path the call returns INVALID_FILE_ATTRIBUTES, which has all bits set, so the
    // read-only bit tests true.
    return (GetFileAttributesA(name.CStr()) & FILE_ATTRIBUTE_READONLY) != 0;
}
