#pragma once
// For the libraries the program loads when a command first needs them rather
// than when it starts (POSIX only): each is opened for the program alone, so
// none of its symbols can stand in for another library's, and its functions
// are taken one by one.
#include <dlfcn.h>

#include <initializer_list>

namespace tovrelle::platform {

// The first of `sonames` the system loader finds, searched as it would at
// link time; null when none is there.
inline void* open_library_on_demand(std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames)
        if (void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) return library;
    return nullptr;
}

// Sets `slot` to the library's function `name`; false when it has none.
template <typename Function>
bool bind_function(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

// The functions of the first of `sonames` found: `bind_all(library,
// functions)` takes each one and says whether all were there. A library
// missing, or lacking one of them, gives `Functions{}` with `loaded` false.
template <typename Functions, typename BindAll>
Functions load_functions(std::initializer_list<const char*> sonames, BindAll bind_all) {
    Functions found;
    void* library = open_library_on_demand(sonames);
    if (!library || !bind_all(library, found)) return Functions{};
    found.loaded = true;
    return found;
}

}  // namespace tovrelle::platform
