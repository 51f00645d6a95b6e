// Loads the device library, libquarn_devices.so, from the directory of this
// library (all of the project's binaries lie in one directory).
#include "platform/mmsystem/devices/library.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace platform::devices {
namespace {

// The directory of this library with its trailing '/'; empty when unknown,
// which leaves the search to the dynamic loader.
std::string OwnDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LoadDeviceLibrary), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DeviceLibrary Load() {
    std::string path = OwnDirectory() + kDeviceLibraryName;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    DeviceLibrary library;
    if (handle) {
        library.listSynth = reinterpret_cast<ListFunction>(::dlsym(handle, kListSynthEntry));
        library.listSystemPorts =
            reinterpret_cast<ListFunction>(::dlsym(handle, kListSystemPortsEntry));
        library.listJackPorts =
            reinterpret_cast<ListFunction>(::dlsym(handle, kListJackPortsEntry));
        if (library.listSynth && library.listSystemPorts && library.listJackPorts) return library;
    }
    const char* error = ::dlerror();
    std::fprintf(stderr, "MIDI: no built-in synth and no system MIDI ports: %s\n",
                 error ? error : path.c_str());
    if (handle) ::dlclose(handle);
    return {};
}

} // namespace

const DeviceLibrary& LoadDeviceLibrary() {
    static const DeviceLibrary library = Load();
    return library;
}

} // namespace platform::devices
