// Files and folders over POSIX: the case-insensitive name lookup, whole-file replacement through a temporary
// file, folder searches and the user's data folder.
#include "platform/files.h"

#include "platform/win.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A one-shot switch: WriteFile clears it with an exchange once the handle and arguments have
// passed their checks, so one call fails even when several threads are writing.
std::atomic<bool> gFailNextWrite{false};
// Shared by the whole process and only ever incremented, so two threads replacing files at once
// get different temporary names without a lock.
std::atomic<unsigned> gTemporaryCount{0};

// This prefix and the suffix below are the whole test for a temporary name. Name lookups and
// folder searches skip such names and the clean-up may delete them, so the naming in OpenTemporary
// and the parsing in TemporaryOwner must change together with them.
constexpr const char* kTemporaryPrefix = ".~";
constexpr const char* kTemporarySuffix = ".partial";

// Folds ASCII letters only, whatever the locale. Bytes of 0x80 and above pass unchanged, so
// accented letters in UTF-8 names must match exactly.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b)) return false;
    // The loop stops at the shorter string's end, so this is true only when both ended together:
    // "save" against "saves" compares the terminator with 's' and fails.
    return *a == *b;
}

// the order the platform's own file system lists names in: upper-cased, then byte-wise
bool ListedBefore(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = (unsigned char)FoldCase(a[i]), y = (unsigned char)FoldCase(b[i]);
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other, the shorter comes first. Names that differ only in
    // case then fall through to a plain byte comparison, which keeps the order strict and the same
    // on each run.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool IsTemporaryName(const char* name)
{
    size_t length = std::strlen(name), prefix = std::strlen(kTemporaryPrefix),
           suffix = std::strlen(kTemporarySuffix);
    // The length test comes first because it keeps the suffix offset inside the string. With a
    // 2-character prefix and an 8-character suffix, a name needs at least 11 characters to count.
    return length > prefix + suffix && std::strncmp(name, kTemporaryPrefix, prefix) == 0 &&
           std::strcmp(name + length - suffix, kTemporarySuffix) == 0;
}

// sets the calling thread's last error and gives the call's failure result
template <typename Result> Result Fail(DWORD error, Result result)
{
    SetLastError(error);
    return result;
}

// ENOENT alone can't tell a missing file from a missing folder, so the caller passes the code it
// should become. Errors without a case of their own end up as ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error, DWORD notFound = ERROR_FILE_NOT_FOUND)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return notFound;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    // EIO is taken for a failed write here; ReadFile picks out its own EIO before it calls this.
    case EIO:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Never doubles a slash after the root, and an empty folder leaves the part relative: "" and "a"
// give "a", "/" and "a" give "/a".
std::string Join(const std::string& folder, const std::string& part)
{
    if (folder.empty()) return part;
    if (folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

// An empty folder means the current one throughout this code, but opendir and open reject an empty
// path, so it becomes "." just for those calls.
std::string FolderForListing(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

// the entry of a folder equal to part without regard to case; the first in byte order when several are
std::string FindNoCase(const std::string& folder, const std::string& part)
{
    // Stays empty both when nothing matches and when the folder can't be listed; Resolve treats
    // the two alike, as a missing part.
    std::string match;
    DIR* listing = opendir(FolderForListing(folder).c_str());
    if (!listing) return match;
    while (dirent* entry = readdir(listing))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || IsTemporaryName(name)) continue;
        // readdir returns entries in no fixed order, so keeping the smallest spelling makes the
        // choice repeatable: with "Save.dat" and "save.dat" both on disk, a lookup of "SAVE.DAT"
        // gives "Save.dat".
        if (EqualNoCase(name, part.c_str()) && (match.empty() || std::strcmp(name, match.c_str()) < 0))
            match = name;
    }
    closedir(listing);
    return match;
}

// The outcome of one lookup. It is a snapshot: the entry can change before the caller acts on it,
// so later system calls still need their own error checks.
struct Resolved
{
    std::string path;          // on disk, or as it would be created
    std::string folder;        // the path's folder ("" is the current folder)
    bool exists = false;       // path names an existing entry
    bool folderExists = false; // its folder exists
    struct stat info = {};     // of path, when it exists
};

// Turns a name with either kind of slash into a path on disk. It tries the exact spelling first,
// then walks part by part and looks up without regard to case only those parts that fail. For
// "Data\SAVE.DAT" with "data/save.dat" on disk, "Data" becomes "data" and then "SAVE.DAT" becomes
// "save.dat". A null name gives an empty result in which nothing exists.
Resolved Resolve(const char* name)
{
    Resolved result;
    if (!name) return result;
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    const bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string> parts;
    // Empty pieces are dropped, so repeated and trailing slashes have no effect: "a//b/" gives "a"
    // and "b". The step to end + 1 passes the text's size after the last piece, which ends the
    // loop.
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string current = absolute ? "/" : "";
    // Only an empty name or one made of slashes gets here. The root can exist; an empty name never
    // does. Neither has a folder, so folderExists stays false.
    if (parts.empty())
    {
        result.path = current;
        result.exists = absolute && stat("/", &result.info) == 0;
        return result;
    }

    // the exact name is the common case, and wins over any other spelling
    std::string exact = current;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        exact = Join(exact, parts[i]);
    std::string exactPath = Join(exact, parts.back());
    if (stat(exactPath.c_str(), &result.info) == 0)
    {
        result.path = exactPath;
        result.folder = exact;
        result.exists = result.folderExists = true;
        return result;
    }

    // Turns false at the first part that has no match. The parts after it are appended as spelled,
    // since a folder that isn't there can't be searched, and the result is the path as it would be
    // created.
    bool currentExists = true;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string& part = parts[i];
        if (i + 1 == parts.size())
        {
            // Taken before the last part is joined, so it holds the parent with its spelling on
            // disk. A new file therefore lands in the existing "data" folder even when the caller
            // wrote "DATA".
            result.folder = current;
            result.folderExists = currentExists;
        }
        std::string candidate = Join(current, part);
        if (!currentExists)
        {
            current = candidate;
            continue;
        }
        struct stat info;
        // An exact spelling wins for each part, not just for the whole path. The dot names are
        // accepted directly because FindNoCase skips them.
        if (part == "." || part == ".." || stat(candidate.c_str(), &info) == 0)
        {
            current = candidate;
            continue;
        }
        std::string match = FindNoCase(current, part);
        if (match.empty())
        {
            current = candidate;
            currentExists = false;
        }
        else
            current = Join(current, match);
    }
    result.path = current;
    result.exists = currentExists && stat(current.c_str(), &result.info) == 0;
    // A parent that was found may still be a plain file, as in "notes.txt/x", and then it doesn't
    // count as a folder. The empty name is left out because stat would fail on it although the
    // current folder is meant.
    if (result.folderExists && !result.folder.empty())
    {
        struct stat info;
        result.folderExists = stat(result.folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return result;
}

// a FIFO, socket or device where a file is expected would block an open or never end a read: such an entry
// counts as missing
bool IsFileOrFolder(const struct stat& info)
{
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// Looks at the owner's write bit alone, not at whether this process may write: mode 0444 is
// read-only and 0644 is not. Folders are never reported as read-only.
bool IsReadOnly(const struct stat& info)
{
    return !S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR);
}

DWORD AttributesOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return IsReadOnly(info) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

// the error for a name that does not exist: its folder is missing, or only the name itself
DWORD MissingError(const Resolved& resolved)
{
    return resolved.folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A rename changes the folder rather than the file, so the folder needs its own fsync for the new
// name to survive a power loss. Failures are ignored because the replacement has already taken
// place by then.
void SyncFolder(const std::string& folder)
{
    int descriptor = open(FolderForListing(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        fsync(descriptor);
        close(descriptor);
    }
}

// An open file in one of two modes. In the plain mode the descriptor is the named file itself. In
// the replacing mode it is a temporary file in the target's folder, and the target keeps its old
// content until Close succeeds. Sharing a folder keeps the rename within one file system, where it
// swaps the file in a single step.
class FileObject : public platform::HandleObject
{
public:
    int descriptor = -1;
    bool canRead = false;
    bool canWrite = false;
    bool replacing = false; // written to temporary, renamed over target when closed
    // Set by WriteFile and never cleared, so one failed write spoils the replacement even if later
    // writes succeed. It has no effect in the plain mode.
    bool failed = false;    // a write failed: a replacement is discarded
    std::string temporary;
    std::string target;
    std::string folder;

    BOOL Close() override
    {
        if (!replacing)
        {
            if (close(descriptor) != 0) return Fail(ErrorFromErrno(errno), FALSE);
            return TRUE;
        }
        // The data is synced and the descriptor closed before the rename, because a late write
        // error can surface in either call and must stop the swap. Renaming first could leave an
        // empty or partial file under the target's name after a crash. The first error is the one
        // kept.
        int error = 0;
        if (failed)
            error = EIO;
        else if (fsync(descriptor) != 0)
            error = errno;
        if (close(descriptor) != 0 && error == 0) error = errno;
        if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
        if (error != 0)
        {
            // The error is already held in a local, so unlink and fprintf may change errno freely.
            // The last error is set after both.
            unlink(temporary.c_str());
            std::fprintf(stderr, "Platform: '%s' was not replaced (%s), the old file stays.\n",
                         target.c_str(), failed ? "a write failed" : std::strerror(error));
            SetLastError(failed ? ERROR_WRITE_FAULT : ErrorFromErrno(error));
            return FALSE;
        }
        SyncFolder(folder);
        return TRUE;
    }
};

// A handle to another kind of object, such as a search, fails the cast and is reported like an
// invalid one. Callers just return their failure value, since the last error is already set.
FileObject* FileOf(HANDLE handle)
{
    auto* file = dynamic_cast<FileObject*>(platform::LookupHandle(handle));
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// the process that wrote a temporary file, from its name (".~leaf.<pid>-<n>.partial"); 0 when not one
long TemporaryOwner(const char* name)
{
    if (!IsTemporaryName(name)) return 0;
    std::string text(name, std::strlen(name) - std::strlen(kTemporarySuffix));
    // The last dot is used because the leaf may contain dots too: ".~save.dat.4711-3.partial"
    // loses its suffix, and what follows the last dot is "4711-3", giving process 4711.
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) return 0;
    long pid = 0;
    unsigned serial = 0;
    int used = 0;
    // %n isn't counted in sscanf's result, so 2 means both numbers were read. Comparing the
    // characters used with the length left rejects trailing text such as "4711-3x", so a user's
    // file with a similar name isn't taken for a temporary.
    if (std::sscanf(text.c_str() + dot + 1, "%ld-%u%n", &pid, &serial, &used) != 2 ||
        size_t(used) != text.size() - dot - 1 || pid <= 0)
        return 0;
    return pid;
}

// a writer killed before its rename leaves its temporary file behind; the next writer in the folder
// removes those whose process is gone (a live process of another user answers EPERM and keeps its own)
void RemoveAbandonedTemporaries(const std::string& folder)
{
    DIR* listing = opendir(FolderForListing(folder).c_str());
    if (!listing) return;
    // Names are collected first and removed after the listing is closed, because deleting entries
    // during readdir can disturb what it returns.
    std::vector<std::string> abandoned;
    while (dirent* entry = readdir(listing))
    {
        long pid = TemporaryOwner(entry->d_name);
        // Signal 0 delivers nothing and only tests whether the process exists. This process's own
        // files are left alone, as another thread may be writing one.
        if (pid > 0 && pid != long(getpid()) && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            abandoned.push_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : abandoned)
        unlink(Join(folder, name).c_str());
}

// opens a temporary file beside the target; the target's own permissions carry over to the replacement
int OpenTemporary(FileObject& file, bool readable, const struct stat* old)
{
    RemoveAbandonedTemporaries(file.folder);
    const char* slash = std::strrchr(file.target.c_str(), '/');
    // a shortened leaf keeps the temporary name within the system's limit for long names
    std::string leaf = std::string(slash ? slash + 1 : file.target.c_str()).substr(0, 96);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char unique[48];
        // The process id separates programs and the counter separates files within one. Together
        // with the cut leaf the name takes at most 2 + 96 + 47 + 8 = 153 bytes.
        std::snprintf(unique, sizeof unique, ".%ld-%u", long(getpid()), gTemporaryCount.fetch_add(1));
        file.temporary = Join(file.folder, kTemporaryPrefix + leaf + unique + kTemporarySuffix);
        // O_EXCL makes sure an existing file is never opened and overwritten. A clash gives EEXIST
        // and the next attempt draws a new number; any other error ends the tries at once.
        int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC;
        int descriptor = open(file.temporary.c_str(), flags, 0666);
        if (descriptor >= 0)
        {
            // The mode given to open is reduced by the process's umask, so the old permissions
            // have to be set separately. A new file keeps what the umask left.
            if (old) fchmod(descriptor, old->st_mode & 07777);
            return descriptor;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Matches '*' and '?' without recursion by remembering only the latest star. On a mismatch that
// star takes one more character and matching resumes after it. For "*.txt" and "a.b.txt", the
// first dot matches but 'b' is not 't', so the star grows until it covers "a.b".
bool MatchPattern(const char* pattern, const char* name)
{
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || (*pattern && FoldCase(*pattern) == FoldCase(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    // The name is used up here, and only stars can match nothing, so any other pattern character
    // left over means no match.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool MatchesSearch(const std::string& pattern, const char* name)
{
    if (MatchPattern(pattern.c_str(), name)) return true;
    // an extension pattern of ".*" also takes names that have no extension at all
    size_t length = pattern.size();
    // "*.*" fails on "README" for want of a dot; with the last two characters cut off it becomes
    // "*", which matches.
    if (length >= 2 && pattern.compare(length - 2, 2, ".*") == 0 && !std::strchr(name, '.'))
        return MatchPattern(pattern.substr(0, length - 2).c_str(), name);
    return false;
}

// The name must be shorter than MAX_PATH to fit cFileName with its terminator; FindFirstFileA
// filters out longer ones before calling.
void FillFindData(WIN32_FIND_DATAA& data, const std::string& name, const struct stat& info)
{
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesOf(info);
    LONGLONG modified = LONGLONG(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    LONGLONG accessed = LONGLONG(info.st_atim.tv_sec) * 1000 + info.st_atim.tv_nsec / 1000000;
    LONGLONG changed = LONGLONG(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000;
    // stat gives no creation time, so the earlier of the modification and status-change times
    // stands in for it. That way it is never later than the reported write time.
    data.ftCreationTime = platform::FileTimeFromUnixMilliseconds(std::min(modified, changed));
    data.ftLastAccessTime = platform::FileTimeFromUnixMilliseconds(accessed);
    data.ftLastWriteTime = platform::FileTimeFromUnixMilliseconds(modified);
    if (!S_ISDIR(info.st_mode))
    {
        // The size is split into two 32-bit halves: 5 GiB gives 1 in the high part and 1073741824
        // in the low part. Folders keep the zeros from the memset.
        data.nFileSizeHigh = DWORD(uint64_t(info.st_size) >> 32);
        data.nFileSizeLow = DWORD(uint64_t(info.st_size));
    }
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
}

// The complete result of a search, gathered by FindFirstFileA, with the index of the entry to hand
// out next. Files created or deleted afterwards don't change it.
class SearchObject : public platform::HandleObject
{
public:
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// Relative values of either variable are ignored, since they would move the folder with the
// current directory. An empty result means that no usable folder is known.
std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data && data[0] == '/')
        folder = data;
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        folder = Join(home, ".local/share");
    }
    // Trailing slashes are removed, but a lone "/" stays, as an empty string would mean the
    // current folder.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void MakeFolders(const std::string& folder)
{
    // Creates the folders from the top down: "/home/u/.local" tries "/home", then "/home/u", then
    // the whole. The search starts at 1 to step over the root slash. Most of these calls may fail
    // because the folder exists, so the results are not looked at, and a real failure shows up
    // when the folder is used.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        std::string prefix = folder.substr(0, slash);
        mkdir(prefix.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// paths here have no short form, so both widths hand back the long path, measured as the call measures it
template <typename Char> DWORD CopyShortPath(const Char* longPath, Char* shortPath, DWORD size)
{
    if (!longPath) return Fail<DWORD>(ERROR_INVALID_PARAMETER, 0);
    DWORD length = DWORD(std::char_traits<Char>::length(longPath));
    // A short buffer gets the size needed with the terminator, while success returns the length
    // without it: for "abc", size 3 returns 4 and size 4 returns 3. A caller can therefore compare
    // the result with its size.
    if (!shortPath || size <= length) return length + 1;
    // move rather than copy, so a caller may pass the same buffer for both paths.
    std::char_traits<Char>::move(shortPath, longPath, length + 1);
    return length;
}

} // namespace

// Validates the disposition against what Resolve found, then opens either the file itself or a
// temporary that Close will swap in. With CREATE_ALWAYS and TRUNCATE_EXISTING nothing is visible
// under the name until the handle is closed. The unnamed parameters, share mode among them, have
// no effect.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE)
{
    if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    Resolved resolved = Resolve(name);
    if (!resolved.exists && !resolved.folderExists) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    const bool canRead = access & GENERIC_READ;
    const bool canWrite = access & GENERIC_WRITE;
    if (resolved.exists && !IsFileOrFolder(resolved.info))
    {
        // not a file: nothing to read, and not to be replaced by one either
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
            return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (resolved.exists)
    {
        if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        // a folder is not a file, and a read-only file is neither written nor replaced
        if (S_ISDIR(resolved.info.st_mode) ||
            (IsReadOnly(resolved.info) &&
             (canWrite || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)))
            return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
        return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    // Checked after the existence tests, so truncating a missing file reports the missing file
    // even when write access wasn't asked for.
    if (disposition == TRUNCATE_EXISTING && !canWrite)
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

    auto* file = new FileObject;
    file->canRead = canRead;
    file->canWrite = canWrite;
    file->target = resolved.path;
    file->folder = resolved.folder;
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)
    {
        file->replacing = true;
        // Only an existing target can be a link to follow or have permissions to carry over. For a
        // real path directly under the root, such as "/a", rfind gives 0 and the max keeps "/" as
        // its folder.
        if (resolved.exists)
        {
            // a link stays a link: its target is the file replaced, in the target's own folder
            if (char* real = realpath(resolved.path.c_str(), nullptr))
            {
                file->target = real;
                std::free(real);
                file->folder = file->target.substr(0, std::max<size_t>(file->target.rfind('/'), 1));
            }
        }
        file->descriptor = OpenTemporary(*file, canRead, resolved.exists ? &resolved.info : nullptr);
    }
    else
    {
        // never blocks: a FIFO put in the file's place since the lookup opens at once and is refused below
        int flags =
            O_CLOEXEC | O_NONBLOCK | (canRead && canWrite ? O_RDWR : (canWrite ? O_WRONLY : O_RDONLY));
        // Passing the disposition on to open lets the kernel settle races: a file created since
        // the lookup makes CREATE_NEW fail instead of being opened.
        if (disposition == CREATE_NEW)
            flags |= O_CREAT | O_EXCL;
        else if (disposition == OPEN_ALWAYS)
            flags |= O_CREAT;
        file->descriptor = open(file->target.c_str(), flags, 0666);
        struct stat opened;
        // Checks what was actually opened, as the entry may have changed since Resolve. errno is
        // set after close, which could overwrite it. A regular file then gets O_NONBLOCK removed,
        // so that reads and writes behave normally.
        if (file->descriptor >= 0 && (fstat(file->descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)))
        {
            close(file->descriptor);
            file->descriptor = -1;
            errno = ENOENT;
        }
        else if (file->descriptor >= 0)
            fcntl(file->descriptor, F_SETFL, fcntl(file->descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    if (file->descriptor < 0)
    {
        // errno is translated before the delete, which might change it, and the last error is set
        // after it for the same reason.
        DWORD error = ErrorFromErrno(errno, MissingError(resolved));
        delete file;
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // the platform reports a file that was there before, also when the call succeeds
    const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && resolved.exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::RegisterHandle(file);
}

// Reads until the count is met or the file ends. Reaching the end is a success with fewer bytes,
// so callers must look at the count read: asking for 100 bytes with 40 left returns TRUE and 40.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (read) *read = 0;
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && count > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!file->canRead) return Fail(ERROR_ACCESS_DENIED, FALSE);
    DWORD total = 0;
    while (total < count)
    {
        ssize_t got = ::read(file->descriptor, static_cast<char*>(buffer) + total, count - total);
        // A signal that arrives before any data was moved is no failure; the call is simply
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
        {
            if (read) *read = total;
            SetLastError(errno == EIO ? ERROR_READ_FAULT : ErrorFromErrno(errno));
            return FALSE;
        }
        if (got == 0) break;
        total += DWORD(got);
    }
    if (read) *read = total;
    return TRUE;
}

// Repeats partial writes until all bytes are taken. In the replacing mode the bytes go to the
// temporary file, and a failure here also makes the later Close discard it.
BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written) *written = 0;
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    if (overlapped || (!data && count > 0)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (gFailNextWrite.exchange(false))
    {
        // The simulated failure follows the same course as a full disk, so closing a replacing
        // handle afterwards keeps the old file.
        file->failed = true;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count)
    {
        ssize_t put = ::write(file->descriptor, static_cast<const char*>(data) + total, count - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
        {
            file->failed = true;
            if (written) *written = total;
            SetLastError(put < 0 ? ErrorFromErrno(errno) : ERROR_WRITE_FAULT);
            return FALSE;
        }
        total += DWORD(put);
    }
    if (written) *written = total;
    return TRUE;
}

// For a file being replaced this is the size of the temporary so far, not that of the old file.
DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
    FileObject* file = FileOf(handle);
    struct stat info;
    if (!file || fstat(file->descriptor, &info) != 0)
    {
        if (file) SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh) *sizeHigh = DWORD(uint64_t(info.st_size) >> 32);
    // a size whose low part looks like the failure value is told apart by the last error, as on the platform
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(info.st_size));
}

// On a replacing handle this makes the temporary's data durable but doesn't publish it; the target
// changes only on close.
BOOL FlushFileBuffers(HANDLE handle)
{
    FileObject* file = FileOf(handle);
    if (!file) return FALSE;
    if (!file->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (fsync(file->descriptor) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name)
{
    if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
    Resolved resolved = Resolve(name);
    if (!resolved.exists || !IsFileOrFolder(resolved.info))
        return Fail(MissingError(resolved), INVALID_FILE_ATTRIBUTES);
    return AttributesOf(resolved.info);
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES)
{
    if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    Resolved resolved = Resolve(name);
    if (resolved.exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (!resolved.folderExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    // The folder existed a moment ago, so ENOENT now means it has gone, and it is reported as a
    // missing path rather than a missing file.
    if (mkdir(resolved.path.c_str(), 0777) != 0)
        return Fail(ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), FALSE);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name)
{
    if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    Resolved resolved = Resolve(name);
    if (!resolved.exists) return Fail(MissingError(resolved), FALSE);
    // unlink needs write permission on the folder, not on the file, so a read-only file would be
    // deleted without this test. The attributes are those of a link's target, but the unlink below
    // removes the link itself.
    if (S_ISDIR(resolved.info.st_mode) || IsReadOnly(resolved.info)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (unlink(resolved.path.c_str()) != 0) return Fail(ErrorFromErrno(errno), FALSE);
    return TRUE;
}

// Supports only the existence test, OF_EXIST; other styles fail with ERROR_NOT_SUPPORTED before
// the name is looked at.
HFILE OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style)
{
    DWORD error = ERROR_SUCCESS;
    Resolved resolved;
    if (!(style & OF_EXIST))
        error = ERROR_NOT_SUPPORTED;
    else if (!name || !*name)
        error = ERROR_PATH_NOT_FOUND;
    else
    {
        // the test opens the file for reading, so a folder or an unreadable file does not count
        resolved = Resolve(name);
        if (!resolved.exists || !IsFileOrFolder(resolved.info))
            error = MissingError(resolved);
        else if (S_ISDIR(resolved.info.st_mode))
            error = ERROR_ACCESS_DENIED;
        else if (int descriptor = open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                 descriptor < 0)
            error = ErrorFromErrno(errno);
        else
            close(descriptor);
    }
    // Filled in on failure as well, with the error code and whatever path was resolved. snprintf
    // cuts a path that is too long and still terminates it.
    if (info)
    {
        std::memset(info, 0, sizeof *info);
        info->cBytes = BYTE(sizeof *info);
        info->nErrCode = WORD(error);
        std::snprintf(info->szPathName, sizeof info->szPathName, "%s", resolved.path.c_str());
    }
    if (error != ERROR_SUCCESS) return Fail(error, HFILE_ERROR);
    // Only signals success: the descriptor used for the test is closed by now, so this value can't
    // be read from or closed as a file.
    return 1;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found)
{
    if (!pattern || !*pattern || !found)
        return Fail(pattern && *pattern ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND,
                    INVALID_HANDLE_VALUE);
    std::string text(pattern);
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t slash = text.rfind('/');
    std::string folderName =
        slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
    std::string leaf = slash == std::string::npos ? text : text.substr(slash + 1);
    if (leaf.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    std::string folder;
    if (!folderName.empty())
    {
        Resolved resolved = Resolve(folderName.c_str());
        if (!resolved.exists || !S_ISDIR(resolved.info.st_mode))
            return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
        folder = resolved.path;
    }
    DIR* listing = opendir(FolderForListing(folder).c_str());
    if (!listing) return Fail(ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing))
    {
        const char* name = entry->d_name;
        if (std::strlen(name) < MAX_PATH && !IsTemporaryName(name) && MatchesSearch(leaf, name))
            names.push_back(name);
    }
    closedir(listing);
    // readdir's order depends on the file system, so sorting is what gives callers a stable
    // listing.
    std::sort(names.begin(), names.end(), ListedBefore);

    auto* search = new SearchObject;
    for (const std::string& name : names)
    {
        struct stat info;
        // an entry gone since the listing, or a link to nothing, is not reported
        if (stat(Join(FolderForListing(folder), name).c_str(), &info) != 0) continue;
        search->entries.emplace_back();
        FillFindData(search->entries.back(), name, info);
    }
    // A search without results gets no handle, so a handle that was returned always had at least
    // one entry, which is copied out below.
    if (search->entries.empty())
    {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *found = search->entries[search->next++];
    return platform::RegisterHandle(search);
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA found)
{
    auto* search = dynamic_cast<SearchObject*>(platform::LookupHandle(handle));
    if (!search || !found) return Fail(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE, FALSE);
    // The index stays at the end, so further calls keep giving ERROR_NO_MORE_FILES until the
    // handle is closed.
    if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES, FALSE);
    *found = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    // The type is checked first so that a file handle passed by mistake is refused rather than
    // closed, which could publish a half-written replacement.
    if (!dynamic_cast<SearchObject*>(platform::LookupHandle(handle)))
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    return CloseHandle(handle);
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int folder, BOOL)
{
    // The create flag is masked off before the comparison and the last argument is ignored: the
    // folder is created in either case. CSIDL_APPDATA is the one folder known here.
    if (!path || (folder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA) return FALSE;
    std::string user = UserDataFolder();
    if (user.empty() || user.size() >= MAX_PATH) return FALSE;
    MakeFolders(user);
    std::memcpy(path, user.c_str(), user.size() + 1);
    return TRUE;
}

BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create)
{
    char narrow[MAX_PATH];
    if (!path || !SHGetSpecialFolderPathA(owner, narrow, folder, create)) return FALSE;
    std::wstring wide = platform::WidenUtf8(narrow);
    // The caller's buffer is assumed to hold MAX_PATH characters, terminator included, and is
    // written only once the text is known to fit.
    if (wide.size() >= MAX_PATH) return FALSE;
    std::wmemcpy(path, wide.c_str(), wide.size() + 1);
    return TRUE;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    return CopyShortPath(longPath, shortPath, size);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size)
{
    return CopyShortPath(longPath, shortPath, size);
}

// Only the running program itself can be asked for, through a null module.
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR path, DWORD size)
{
    if (module || !path || size == 0) return Fail(ERROR_INVALID_PARAMETER, 0u);
    char buffer[4096];
    // readlink adds no terminator and returns the byte count, so the copy below works from the
    // length and adds its own zero.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return Fail(ERROR_FILE_NOT_FOUND, 0u);
    // as the platform does, a name too long is cut to the buffer with its terminator
    DWORD copied = std::min<DWORD>(DWORD(length), size - 1);
    std::memcpy(path, buffer, copied);
    path[copied] = 0;
    // A 20-byte path with size 8 copies 7 bytes and a zero and returns 8. A size of exactly 20 is
    // also too small, because the terminator needs a byte.
    if (DWORD(length) >= size) return Fail(ERROR_INSUFFICIENT_BUFFER, size);
    return copied;
}

BOOL SetCurrentDirectoryA(LPCSTR name)
{
    if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    Resolved resolved = Resolve(name);
    if (!resolved.exists) return Fail(MissingError(resolved), FALSE);
    // Resolve accepts a plain file as existing, so it is chdir that refuses one, with ENOTDIR.
    // Once this succeeds, relative names in the other calls start from the new folder.
    if (chdir(resolved.path.c_str()) != 0) return Fail(ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND), FALSE);
    return TRUE;
}

// In "/tmp" a size of 4 returns 5 and writes nothing, while a size of 5 copies the text with its
// zero and returns 4.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR path)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return Fail(ErrorFromErrno(errno), 0u);
    DWORD length = DWORD(std::strlen(buffer));
    // the size needed with the terminator when the buffer is too small
    if (!path || size <= length) return length + 1;
    std::memcpy(path, buffer, length + 1);
    return length;
}

namespace platform
{

// A name that doesn't exist still gives a path, with the spelling on disk for the parts that were
// found, so it can be used to create the file. Empty means a null or empty name, or an entry that
// is neither a file nor a folder.
std::string ResolvePath(const char* name)
{
    Resolved resolved = Resolve(name);
    if (resolved.exists && !IsFileOrFolder(resolved.info)) return std::string();
    return resolved.path;
}

// Calls don't add up: setting the switch twice before a write still fails only one WriteFile.
void FailNextWriteFile()
{
    gFailNextWrite.store(true);
}

} // namespace platform
