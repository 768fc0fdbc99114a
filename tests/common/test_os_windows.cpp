// The tests' operating-system layer on Windows (run under wine). Paths keep
// the "/" separators of the tests' texts, which the system accepts.
#include "test_os.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <tlhelp32.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kvtest {

namespace {

// Carries out the tests' file, process, library and stream work with the Win32 API and the C
// runtime. Programs are started with inheritable handles for their output files and awaited,
// except that build tools go through a shell which reports its status in a file. Exports are read
// straight from the library file's headers, and the engine's entry is called through 32-bit x86
// assembly that watches the stack pointer. Capture writes to a temporary file and keeps its
// position at the end between calls, since its size is taken from that position.
std::string forward_slashes(std::string path) {
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// One argument as the runtime's command-line parser reads it back.
std::string quote_argument(const std::string &arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        // Backslashes are only counted here, because how many to write depends on the character
        // that follows them.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote, so one
        // backslash and a quote become three backslashes and a quote. Before other characters the
        // backslashes stand for themselves.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so that the last one does not escape the closing quote.
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

// Under KV_TEST_TMPDIR when set (the test script removes that folder after
// the run, with what a library still loaded at exit kept from removal).
std::string make_temp_dir() {
    const char *root = getenv("KV_TEST_TMPDIR");
    // Process id and tick count only pick a starting number. _mkdir decides whether a name is
    // free, and a taken one moves on to the next number, so two tests do not share a folder.
    for (unsigned n = GetCurrentProcessId() * 7919u + GetTickCount();; ++n) {
        char name[MAX_PATH];
        snprintf(name, sizeof(name), "%s/kvtest.%08x", root && *root ? root : "/tmp", n);
        if (_mkdir(name) == 0)
            return name;
        if (errno != EEXIST)
            throw std::runtime_error(std::string("mkdir ") + name + ": " + strerror(errno));
    }
}

bool is_absolute_path(const std::string &path) {
    // A drive needs something after its colon: "C:/games" is absolute, "C:" alone is not.
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 2 && path[1] == ':');
}

void make_dirs(const std::string &path) {
    std::string sofar;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        sofar += part + "/";
        // The part has already been added to sofar, so "C:/a" skips making "C:/" but still makes
        // "C:/a/".
        if (part.empty() || (part.size() == 2 && part[1] == ':'))
            continue;  // the root, or a drive
        if (_mkdir(sofar.c_str()) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + sofar + ": " + strerror(errno));
    }
}

namespace {

bool remove_tree_once(const std::string &path) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "/*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = path + "/" + name;
            // Results for children are not checked here: whatever remains makes the removal of
            // this folder fail below.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree_once(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    // Windows removes only an empty folder, so success means that the whole tree is gone.
    return RemoveDirectoryA(path.c_str()) != 0;
}

}  // namespace

// A program that has just ended may still hold its files for a moment.
void remove_tree(const std::string &path) {
    // Twenty attempts with 50 ms between them wait about a second in all. After that the failure
    // is only printed, since destructors call this and must not throw.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (remove_tree_once(path))
            return;
        Sleep(50);
    }
    fprintf(stderr, "could not remove %s\n", path.c_str());
}

// Windows has no executable mode bit to set.
void make_executable(const std::string &) {}

bool replace_file(const std::string &from, const std::string &to) {
    // The plain replacement fails when the old file is a library in use; the loop below handles
    // that case.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    for (int n = 1; n < 1000; ++n) {
        std::string aside = to + ".old" + std::to_string(n);
        // A loaded library can still be renamed. MoveFileA does not overwrite, so if ".old1" is
        // taken the move fails and ".old2" is tried, up to ".old999".
        if (MoveFileA(to.c_str(), aside.c_str()))
            return MoveFileA(from.c_str(), to.c_str()) != 0;
    }
    return false;
}

// A link needs a privilege that a server's account seldom has, and the
// host's path comparison does not follow one there.
bool make_file_link(const std::string &, const std::string &) { return false; }

bool set_file_times(const std::string &path, time_t accessed, time_t modified) {
    struct _utimbuf times = {accessed, modified};
    return _utime(path.c_str(), &times) == 0;
}

void set_env(const char *name, const std::string &value) {
    // getenv reads the C runtime's copy, while Win32 calls and child processes use the process's
    // own block, so both are set.
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.c_str());
}

int run_program(const std::vector<std::string> &args, const std::string &cwd, const std::string &stderr_path,
                const std::string &env_name, const std::string &env_value, const std::string &stdout_path) {
    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + quote_argument(a);

    // A handle reaches the child only if it is marked inheritable here and CreateProcessA is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE err = CreateFileA(stderr_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // No separate file is opened when standard output is left to the caller's or shares the error
    // file. Using the err handle for both gives them one write position, so neither overwrites the
    // other.
    HANDLE out = stdout_path.empty() || stdout_path == stderr_path
                     ? INVALID_HANDLE_VALUE
                     : CreateFileA(stdout_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Standard input is the null device, so a program that reads it meets end of file instead of
    // waiting.
    HANDLE none = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = none;
    si.hStdOutput = stdout_path.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : stdout_path == stderr_path ? err : out;
    si.hStdError = err;
    PROCESS_INFORMATION pi;

    // The child inherits the environment; the variable is set for it alone.
    std::vector<char> saved(32768);
    DWORD had = 0;
    if (!env_name.empty()) {
        // The result is 0 when the variable was not set, and the restore below then passes null,
        // which removes it again.
        had = GetEnvironmentVariableA(env_name.c_str(), saved.data(), (DWORD)saved.size());
        SetEnvironmentVariableA(env_name.c_str(), env_value.c_str());
    }
    // The command line is passed as a writable buffer, which this parameter's type asks for.
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &si, &pi);
    if (!env_name.empty())
        SetEnvironmentVariableA(env_name.c_str(), had ? saved.data() : nullptr);
    // The child has its own copies of these handles; the parent's are closed whether or not the
    // start succeeded, so that they do not keep the files open.
    CloseHandle(err);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    CloseHandle(none);
    if (!started)
        throw std::runtime_error("cannot start " + args[0] + ": " + library_error());
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // There are no signals here: a crash gives its exception code, so an access violation,
    // 0xC0000005, comes back as -1073741819.
    return (int)code;
}

// The build machine's programs are Unix programs, which wine starts
// natively but does not wait for: a shell runs the program and writes its
// exit status last, and that file is awaited (paths are the same on both
// sides, as "/" is the current drive's root).
int run_build_tool(const std::vector<std::string> &args, const std::string &output_path) {
    // Within single quotes the shell leaves spaces and dollar signs alone.
    auto shell_word = [](const std::string &s) { return "'" + s + "'"; };
    const std::string status_path = output_path + ".status";
    std::string script;
    for (const std::string &a : args)
        script += shell_word(a) + " ";
    // The status is written under another name and then moved, so the awaited file never appears
    // before its number is in it.
    script += ">" + shell_word(output_path) + " 2>&1; echo $? >" + shell_word(status_path + ".new") + "; mv " +
              shell_word(status_path + ".new") + " " + shell_word(status_path);
    // A status left by an earlier run with the same output path would be taken for this one's.
    DeleteFileA(status_path.c_str());
    std::string err = output_path + ".shell";
    // The answer is ignored because it does not tell how the tool ended; the shell's own messages
    // go to the ".shell" file.
    run_program({"/bin/sh", "-c", script}, "/", err, "", "");
    // Up to 6000 waits of 20 ms give the tool at least two minutes.
    for (int waited = 0; waited < 120000; waited += 20) {
        std::ifstream in(status_path);
        int status = -1;
        // While the file is missing the read fails and the wait goes on.
        if (in >> status)
            return status;
        Sleep(20);
    }
    throw std::runtime_error("no exit status from " + args[0]);
}

void *open_library(const std::string &path) { return (void *)LoadLibraryA(path.c_str()); }
void *library_symbol(void *library, const char *name) {
    return (void *)GetProcAddress((HMODULE)library, name);
}
bool close_library(void *library) { return FreeLibrary((HMODULE)library) != 0; }

std::string library_error() {
    char text[1024];
    // GetLastError describes the most recent failure on this thread, so this must be called before
    // another system call can change it. Inserts are ignored because no values are supplied for
    // placeholders in the message.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                             LANG_USER_DEFAULT, text, sizeof(text), nullptr);
    return n ? std::string(text, n) : "unknown error";
}

// This adds no reference to the library, so there is nothing to release.
void *loaded_library(const std::string &path) { return (void *)GetModuleHandleA(path.c_str()); }

void *find_loaded_export(const char *name, void *skip) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE)
        return nullptr;
    void *found = nullptr;
    MODULEENTRY32 me;
    me.dwSize = sizeof(me);
    HMODULE program = GetModuleHandleA(nullptr);
    for (BOOL more = Module32First(snap, &me); more && !found; more = Module32Next(snap, &me)) {
        // A module's handle is its load address, which makes these comparisons enough to pass over
        // the program and the caller's library.
        if (me.hModule == program || (void *)me.hModule == skip)
            continue;
        found = (void *)GetProcAddress(me.hModule, name);
    }
    CloseHandle(snap);
    return found;
}

std::string library_file_of(const void *address) {
    HMODULE module = nullptr;
    // The address flag makes the call take any address inside a module, and the other flag keeps
    // the module's reference count as it was.
    if (!address || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        (LPCSTR)address, &module))
        return "";
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof(path));
    // A result that fills the buffer means the path was cut short, and its last part could not be
    // relied on.
    if (n == 0 || n >= sizeof(path))
        return "";
    std::string name = forward_slashes(path);
    return name.substr(name.rfind('/') + 1);
}

// The stack pointer is kept before the call and read after it in esi's
// record, which the callee preserves in either convention; the stack is put
// back whatever the callee did.
bool call_engine_entry(void *entry, void *engfuncs, void *globals) {
    // The assembly reaches these fields by offset: with 4-byte members they lie at 0, 4, 8, 12 and
    // 16. Reordering them or changing their size means changing the offsets too.
    struct {
        void *entry, *engfuncs, *globals;
        unsigned long before, after;
    } call = {entry, engfuncs, globals, 0, 0};
    // Arguments are pushed from right to left, globals before engfuncs. The stack pointer is
    // stored right after the call, before it is restored.
    __asm__ __volatile__(
        "movl %%esp, 12(%0)\n\t"
        "pushl 8(%0)\n\t"
        "pushl 4(%0)\n\t"
        "call *(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        "movl 12(%0), %%esp\n\t"
        :
        : "S"(&call)
        : "eax", "ecx", "edx", "memory", "cc");
    // A stdcall callee removes both arguments, 8 bytes, so the two values match. A callee that
    // leaves them there gives an after that is 8 lower.
    return call.after == call.before;
}

// Read from the file's export directory; a name whose address lies in an
// executable section is code.
std::map<std::string, char> exported_symbols(const std::string &library) {
    std::map<std::string, char> names;
    std::ifstream in(library, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The headers and tables below are fetched through this check, so a range that runs past the
    // end of a short file gives null instead of a read outside the image.
    auto at = [&](size_t offset, size_t size) -> const char * {
        return offset + size <= image.size() ? image.data() + offset : nullptr;
    };
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(at(0, sizeof(IMAGE_DOS_HEADER)));
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return names;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS32)));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE)
        return names;
    // The section table starts right after the optional header, whose length is taken from the
    // file header.
    auto sections = reinterpret_cast<const IMAGE_SECTION_HEADER *>(
        at(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader,
           nt->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)));
    if (!sections)
        return names;
    auto section_of = [&](uint32_t rva) -> const IMAGE_SECTION_HEADER * {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
            if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].Misc.VirtualSize)
                return &sections[i];
        return nullptr;
    };
    auto file_at = [&](uint32_t rva, size_t size) -> const char * {
        const IMAGE_SECTION_HEADER *s = section_of(rva);
        // Turns an address relative to the loaded image into a file offset. With a section at
        // 0x2000 whose data starts at 0x600 in the file, 0x2010 becomes 0x610.
        return s ? at(rva - s->VirtualAddress + s->PointerToRawData, size) : nullptr;
    };
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(file_at(dir.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY)));
    // A zero directory address means that the library exports nothing.
    if (!dir.VirtualAddress || !exp)
        return names;
    // The name and ordinal tables run in parallel: entry i of the second is the index into the
    // function table for name i.
    auto name_rvas = reinterpret_cast<const uint32_t *>(file_at(exp->AddressOfNames, exp->NumberOfNames * 4));
    auto ordinals = reinterpret_cast<const uint16_t *>(file_at(exp->AddressOfNameOrdinals, exp->NumberOfNames * 2));
    auto functions = reinterpret_cast<const uint32_t *>(file_at(exp->AddressOfFunctions, exp->NumberOfFunctions * 4));
    if (!name_rvas || !ordinals || !functions)
        return names;
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
        const char *name = file_at(name_rvas[i], 1);
        // An entry that points outside the file or the function table is left out, and the rest
        // are still read.
        if (!name || ordinals[i] >= exp->NumberOfFunctions)
            continue;
        const IMAGE_SECTION_HEADER *s = section_of(functions[ordinals[i]]);
        // strnlen stops at the end of the image, in case the last name has no terminator.
        names[std::string(name, strnlen(name, image.data() + image.size() - name))] =
            s && (s->Characteristics & IMAGE_SCN_MEM_EXECUTE) ? 'T' : 'D';
    }
    return names;
}

Capture::Capture() {
    char folder[MAX_PATH], file[MAX_PATH];
    // With 0 as its number, GetTempFileNameA also creates the file, which reserves the name.
    if (!GetTempPathA(sizeof(folder), folder) || !GetTempFileNameA(folder, "kvc", 0, file))
        throw std::runtime_error("no temporary file");
    path_ = file;
    // Binary mode keeps file positions equal to the count of bytes written, as text_from and size
    // need.
    file_ = fopen(file, "w+b");
    if (!file_)
        throw std::runtime_error("cannot open " + path_);
}

Capture::~Capture() {
    // The stream is closed first because an open file would not be deleted.
    fclose(file_);
    DeleteFileA(path_.c_str());
}

std::string Capture::text() { return text_from(0); }

std::string Capture::text_from(size_t from) {
    size_t end = size();
    std::string out(from < end ? end - from : 0, '\0');
    // C requires a seek when a stream changes from writing to reading; this one also goes to the
    // wanted byte.
    fseek(file_, (long)from, SEEK_SET);
    size_t got = out.empty() ? 0 : fread(&out[0], 1, out.size(), file_);
    out.resize(got);
    // Back to the end, so that later writes append and size() still measures the whole text.
    fseek(file_, 0, SEEK_END);
    return out;
}

size_t Capture::size() {
    fflush(file_);
    // The position equals the length only because text_from returns to the end after reading; a
    // failed ftell, -1, counts as empty.
    long end = ftell(file_);
    return end > 0 ? (size_t)end : 0;
}

}  // namespace kvtest
