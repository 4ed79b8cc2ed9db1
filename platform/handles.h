// Kernel handles of the platform layer: every HANDLE that files, threads and searches give out points at a
// HandleObject, so one CloseHandle and one WaitForSingleObject serve every kind. Also the calling thread's
// last error code. Windows, Direct3D objects and sound buffers are not kernel handles and never come here.
#pragma once

#include "platform/wintypes.h"

typedef size_t SIZE_T;

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// last-error codes, the platform's documented values
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u

DWORD GetLastError(); // per thread, as the last failing (or documented succeeding) call left it
void SetLastError(DWORD error);
BOOL CloseHandle(HANDLE handle); // FALSE with ERROR_INVALID_HANDLE for a handle that is not open
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds); // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED

namespace platform
{

// One open kernel object. A kind derives from it and hands a new instance to RegisterHandle; CloseHandle
// calls Close and then deletes it.
class HandleObject
{
public:
    virtual ~HandleObject();
    virtual BOOL Close();                   // releases what the object holds; FALSE reports a failure
    virtual DWORD Wait(DWORD milliseconds); // objects that cannot be waited for give WAIT_FAILED
};

HANDLE RegisterHandle(HandleObject* object); // takes ownership; the result is what the caller gets as HANDLE
HandleObject* LookupHandle(HANDLE handle);   // null for a handle that is not open (not owned)

} // namespace platform
