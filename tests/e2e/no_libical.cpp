// Preloaded into the program, this makes dlopen refuse the iCalendar
// library, as on a system installed without it.

#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
  if (file != nullptr && std::strstr(file, "libical.so") != nullptr) return nullptr;
  using OpenFn = void* (*)(const char*, int);
  static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "dlopen"));
  return real(file, mode);
}

// The program asks why; the answer is as dlopen's own would be.
extern "C" char* dlerror() {
  using ErrorFn = char* (*)();
  static const auto real = reinterpret_cast<ErrorFn>(dlsym(RTLD_NEXT, "dlerror"));
  char* why = real();
  static char missing[] = "libical.so.3: cannot open shared object file: refused by the test";
  return why != nullptr ? why : missing;
}
