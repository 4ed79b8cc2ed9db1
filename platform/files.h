// Files and folders as the engine calls them, over POSIX files: backslashed names, each part matched without
// regard to case when no exact match exists; a file created whole goes to a temporary file renamed over the
// old one at CloseHandle, so a crash or a failed write leaves the old file or the new one. No sharing or
// async I/O.
#pragma once

#include "platform/handles.h"
#include "platform/time.h"

#include <string>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000

typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OF_EXIST 0x00004000u
#define OFS_MAXPATHNAME 128

struct OFSTRUCT
{
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
typedef OFSTRUCT* LPOFSTRUCT;

struct OVERLAPPED; // only null is accepted
typedef OVERLAPPED* LPOVERLAPPED;

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14]; // always empty: there are no short names
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Sharing, attributes and flags are accepted and ignored. INVALID_HANDLE_VALUE and GetLastError on failure;
// a folder cannot be opened as a file, and an entry that is neither file nor folder (a FIFO, a socket, a
// device) counts as missing and is never opened or replaced. Close with CloseHandle. Creating a file whole
// also removes the temporary files that writers since killed left in its folder.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
              LPOVERLAPPED overlapped); // TRUE at the end, with fewer bytes
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh); // the low part; INVALID_FILE_SIZE on failure
BOOL FlushFileBuffers(HANDLE file);

DWORD GetFileAttributesA(
    LPCSTR name); // INVALID_FILE_ATTRIBUTES when it does not exist (or is no file or folder)
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security); // the parent must exist
BOOL DeleteFileA(LPCSTR name);                                      // refuses folders and read-only files
HFILE OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style);           // only OF_EXIST: a file's existence test

// Searches one folder: the last part of the name is a pattern of '*' (any run) and '?' (one character),
// matched without regard to case ("*.*" also matches names without a dot). Entries come in name order
// without regard to case, "." and ".." included where the pattern matches them.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found);
BOOL FindClose(HANDLE search);

// CSIDL_APPDATA only: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, without a trailing
// separator; made if missing (the application-data folder always exists where the engine comes from).
// The buffer holds MAX_PATH characters.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);
// There are no short names: the path comes back unchanged. The result is the length copied without the
// terminator, or the size needed with it when the buffer is too small.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);

// The program's own file as an absolute path (module must be null: the program itself).
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR path, DWORD size);
BOOL SetCurrentDirectoryA(LPCSTR name);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR path); // the length without terminator, or the size needed

namespace platform
{

// The disk path for a name as the engine writes it: backslashes become slashes and every existing part is
// matched as the calls above match it; parts that do not exist are kept as given. For the code that opens
// files with the standard library (sound, images). An entry that is neither a file nor a folder (a FIFO, a
// device) gives the empty path, so such code finds nothing rather than blocking in its open.
std::string ResolvePath(const char* name);

// Test hook: the next WriteFile fails (FALSE, nothing written, ERROR_DISK_FULL); a file being written whole
// is then discarded at CloseHandle, which keeps the old file and gives FALSE.
void FailNextWriteFile();

} // namespace platform
