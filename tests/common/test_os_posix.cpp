// The tests' operating-system layer on Linux.
#include "test_os.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace kvtest {

// Carries out the tests' file, process, library and stream work with POSIX and glibc calls.
// Failures surface in different ways: making folders and forking throw, renaming and linking
// return false, and a child that cannot set up or start its program ends with status 126 or 127.
// Libraries are looked up among those already loaded without leaving an extra reference on them,
// and Capture keeps its text in memory.
std::string make_temp_dir() {
    char tmpl[] = "/tmp/kvtest.XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

bool is_absolute_path(const std::string &path) { return !path.empty() && path[0] == '/'; }

void make_dirs(const std::string &path) {
    std::string sofar;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        // Each pass makes one more level: "/tmp/a" gives "/", "/tmp/" and "/tmp/a/". Levels that
        // exist answer EEXIST and are passed over.
        sofar += part + "/";
        if (mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + sofar + ": " + strerror(errno));
    }
}

void remove_tree(const std::string &path) {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

void make_executable(const std::string &path) { chmod(path.c_str(), 0755); }

bool replace_file(const std::string &from, const std::string &to) { return rename(from.c_str(), to.c_str()) == 0; }

bool make_file_link(const std::string &target, const std::string &link) {
    return symlink(target.c_str(), link.c_str()) == 0;
}

bool set_file_times(const std::string &path, time_t accessed, time_t modified) {
    struct utimbuf times = {accessed, modified};
    return utime(path.c_str(), &times) == 0;
}

void set_env(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

int run_program(const std::vector<std::string> &args, const std::string &cwd, const std::string &stderr_path,
                const std::string &env_name, const std::string &env_value, const std::string &stdout_path) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The output files are opened before the chdir below, so relative names for them count
        // from the caller's folder, while a relative program path counts from cwd.
        FILE *e = freopen(stderr_path.c_str(), "w", stderr);
        (void)e;
        // Sharing one open file gives both streams a common write position; opening it twice would
        // let them overwrite each other.
        if (stdout_path == stderr_path)
            dup2(fileno(stderr), fileno(stdout));
        else if (!stdout_path.empty() && !freopen(stdout_path.c_str(), "w", stdout))
            _exit(126);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // This runs after the fork, so the caller's own environment stays as it was.
        if (!env_name.empty())
            setenv(env_name.c_str(), env_value.c_str(), 1);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // execv needs a null pointer after the last argument; the others point into args, which
        // lives on in the child.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers
        // copied from the parent.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // A child ended by SIGSEGV (11) gives 139, for example.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int run_build_tool(const std::vector<std::string> &args, const std::string &output_path) {
    return run_program(args, "/", output_path, "", "", output_path);
}

void *open_library(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *library_symbol(void *library, const char *name) { return dlsym(library, name); }
bool close_library(void *library) { return dlclose(library) == 0; }

std::string library_error() {
    const char *err = dlerror();
    return err ? err : "unknown error";
}

void *loaded_library(const std::string &path) {
    // RTLD_NOLOAD answers only for a library already loaded, but still adds a reference, which is
    // dropped below.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);  // the library stays: the host holds it open
    return h;
}

void *find_loaded_export(const char *name, void *skip) {
    struct Search {
        const char *name;
        void *skip;
        void *found;
    } search = {name, skip, nullptr};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) -> int {
            auto *s = static_cast<Search *>(data);
            // The main program is listed with an empty name and is passed over.
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            void *h = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            if (!h)
                return 0;
            // Opening a loaded library again gives the same handle, so comparing with skip
            // recognises it.
            void *sym = h != s->skip ? dlsym(h, s->name) : nullptr;
            dlclose(h);
            if (sym)
                s->found = sym;
            // A nonzero answer ends the iteration at the first match.
            return sym ? 1 : 0;
        },
        &search);
    return search.found;
}

std::string library_file_of(const void *address) {
    Dl_info where;
    if (!address || !dladdr(address, &where) || !where.dli_fname)
        return "";
    std::string name = where.dli_fname;
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    return name.substr(name.rfind('/') + 1);
}

// The caller takes the arguments off again: nothing to check.
bool call_engine_entry(void *entry, void *engfuncs, void *globals) {
    reinterpret_cast<void (*)(void *, void *)>(entry)(engfuncs, globals);
    return true;
}

std::map<std::string, char> exported_symbols(const std::string &library) {
    std::map<std::string, char> names;
    std::string cmd = "nm -D --defined-only '" + library + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        char type = 0, name[400] = "";
        // A line such as "00001100 T GiveFnptrsToDll" has its address skipped and gives type 'T'
        // with that name.
        if (sscanf(line, "%*s %c %399s", &type, name) == 2)
            names[name] = type;
    }
    // If nm fails, the names read so far are dropped, so the caller sees an empty map.
    if (pclose(p) != 0)
        names.clear();
    return names;
}

// The library updates buf_ and len_ only on a flush or close, which is why each reader flushes
// first.
Capture::Capture() { file_ = open_memstream(&buf_, &len_); }

Capture::~Capture() {
    // Closing may still move the buffer, so it is freed only afterwards.
    fclose(file_);
    free(buf_);
}

std::string Capture::text() {
    fflush(file_);
    return std::string(buf_, len_);
}

std::string Capture::text_from(size_t from) {
    fflush(file_);
    return from < len_ ? std::string(buf_ + from, len_ - from) : std::string();
}

size_t Capture::size() {
    fflush(file_);
    return len_;
}

}  // namespace kvtest
