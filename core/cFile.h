// A thin wrapper over one platform file handle: open, read, write, size, existence and the read-only test.
// The whole-file buffers use it and nothing else does. Platform failures show a "Fatal Error!" box and the
// program goes on; nothing here logs or throws. A cFile lives on the stack of the operation that uses it.
#pragma once

#include "base/cString.h"
#include "platform/files.h"

#include <cstdint>

class cFile
{
public:
    cFile();
    ~cFile();

    void Reset(); // closed state, without closing a handle
    bool Open(const cString& path, DWORD access, DWORD disposition);
    uint32_t Read(uint32_t count, void* destination);     // boxes when the read fails or comes out short
    bool ReadExact(uint32_t count, void* destination);    // true when exactly count bytes were read
    uint32_t ReadBytes(void* destination, uint32_t size); // the byte count read
    uint32_t WriteBytes(const void* data, uint32_t size); // the byte count written; 0 on failure
    void ShowWriteFailed();
    uint64_t GetSize();
    bool Flush(); // the platform's buffers to disk
    bool Close(); // false when the platform could not commit the file
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    const cString& GetPath() const { return path; }

    static bool Exists(const cString& path);
    static bool IsReadOnly(const cString& path); // a missing path counts as read-only

private:
    static void ShowFatal(const char* text);

    HANDLE handle; // INVALID_HANDLE_VALUE while closed
    cString path;  // "/*Noname*/" while closed
};
