// Preloaded into the program, this makes iconv refuse every Shift-JIS
// conversion, as on a system installed without that module.

#include <dlfcn.h>
#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <initializer_list>

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  for (const char* name : {to, from}) {
    for (const char* sjis : {"CP932", "WINDOWS-31J", "SJIS", "SHIFT_JIS"}) {
      if (strcasecmp(name, sjis) == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
      }
    }
  }
  using OpenFn = iconv_t (*)(const char*, const char*);
  static const auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "iconv_open"));
  return real(to, from);
}
