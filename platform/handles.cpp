// The table of open kernel handles and the per-thread last error.
#include "platform/handles.h"

#include <mutex>
#include <unordered_set>

namespace
{

// Keeps a set of open handles, each a plain pointer to its heap object, so that a value from a
// caller is checked against the set before it is used as an object. RegisterHandle adds an object,
// LookupHandle tests for one, and CloseHandle takes it out before closing and deleting it. The
// last error is separate per-thread state and needs no lock.
thread_local DWORD tLastError = ERROR_SUCCESS;

struct HandleTable
{
    std::mutex lock;
    std::unordered_set<platform::HandleObject*> open;
};

HandleTable& Table()
{
    // never destroyed: handles may be closed by exit handlers that run after static destruction began
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

DWORD GetLastError()
{
    return tLastError;
}

void SetLastError(DWORD error)
{
    tLastError = error;
}

namespace platform
{

HandleObject::~HandleObject() = default;

BOOL HandleObject::Close()
{
    return TRUE;
}

DWORD HandleObject::Wait(DWORD)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE RegisterHandle(HandleObject* object)
{
    if (!object) return nullptr;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    table.open.insert(object);
    return object;
}

HandleObject* LookupHandle(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    // The cast pointer serves only as a search key, so a stale or invented value is rejected
    // without being read.
    auto found = table.open.find(static_cast<HandleObject*>(handle));
    return found == table.open.end() ? nullptr : *found;
}

} // namespace platform

BOOL CloseHandle(HANDLE handle)
{
    platform::HandleObject* object = nullptr;
    if (handle && handle != INVALID_HANDLE_VALUE)
    {
        HandleTable& table = Table();
        std::lock_guard<std::mutex> hold(table.lock);
        auto found = table.open.find(static_cast<platform::HandleObject*>(handle));
        if (found != table.open.end())
        {
            object = *found;
            // Erasing under the lock lets one of two racing closers win; the other gets
            // ERROR_INVALID_HANDLE.
            table.open.erase(found);
        }
    }
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Runs outside the table lock, so a slow Close does not stall other handles.
    BOOL closed = object->Close();
    delete object;
    return closed;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    platform::HandleObject* object = platform::LookupHandle(handle);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}
