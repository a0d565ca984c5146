#include "platform/threads.h"

#include <pthread.h>

namespace tovrelle::platform {

void name_current_thread(const std::string& name) {
#if defined(__APPLE__)
    ::pthread_setname_np(name.c_str());
#else
    // Longer names are refused outright, so keep what fits.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
#endif
}

}  // namespace tovrelle::platform
