// Export macro of the material library: exported classes are visible to the host,
// everything else stays hidden inside the library.
#pragma once

#if defined(_WIN32)
#  if defined(VERNITH_BUILD)
#    define VERNITH_API __declspec(dllexport)
#  else
#    define VERNITH_API __declspec(dllimport)
#  endif
#else
#  define VERNITH_API __attribute__((visibility("default")))
#endif
