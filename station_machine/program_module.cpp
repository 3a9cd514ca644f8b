#include "station_machine/program_module.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private copy of the file at path, as a memory file; -1 on failure.
int private_copy(const std::string& path, const std::string& program, const std::string& whose, std::string& why) {
    int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        why = "cannot read " + whose + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st{};
    int copy = fstat(from, &st) == 0 ? memfd_create(program.c_str(), MFD_CLOEXEC) : -1;
    if (copy < 0) {
        why = "cannot copy " + whose + ": " + std::strerror(errno);
        close(from);
        return -1;
    }
    off_t offset = 0;
    while (offset < st.st_size) {
        ssize_t n = sendfile(copy, from, &offset, static_cast<std::size_t>(st.st_size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = "cannot copy " + whose + ": " + std::strerror(n < 0 ? errno : EIO);
            close(from);
            close(copy);
            return -1;
        }
    }
    close(from);
    return copy;
}

} // namespace

std::string program_module_path(const std::string& dir, const std::string& program) {
    return dir + "/" + program + ".so";
}

bool program_module_load(const std::string& dir, const std::string& program, const std::string& station,
                         program_module& module, std::string& why) {
    static std::set<std::string> loaded;
    const std::string path = program_module_path(dir, program);
    const std::string whose = "the " + station + "'s module " + path;
    std::string where = path;
    if (loaded.count(path) != 0) {
        int copy = private_copy(path, program, whose, why);
        if (copy < 0)
            return false;
        where = "/proc/self/fd/" + std::to_string(copy); // stays open: the module lives as long as the process
    }
    void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* e = dlerror();
        why = whose + " is not a station program: " + (e != nullptr ? e : "the loader gives no reason");
        return false;
    }
    loaded.insert(path);
    module.install = reinterpret_cast<void (*)(hw_machine*)>(dlsym(handle, "station_program_install"));
    module.enter_handler = reinterpret_cast<bool (*)(far_address)>(dlsym(handle, "station_program_enter_handler"));
    module.main = reinterpret_cast<void (*)(int, char**)>(dlsym(handle, "station_program_main"));
    const char* lacking = module.install == nullptr         ? "station_program_install"
                          : module.enter_handler == nullptr ? "station_program_enter_handler"
                          : module.main == nullptr          ? "station_program_main"
                                                            : nullptr;
    if (lacking != nullptr) {
        why = whose + " is not a station program: it has no entry point " + lacking;
        return false;
    }
    return true;
}
