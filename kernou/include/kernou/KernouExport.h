// Export macro of the base library: its classes are visible, everything else stays hidden.
#pragma once

#if defined(_WIN32)
#  if defined(KERNOU_BUILD)
#    define KERNOU_API __declspec(dllexport)
#  else
#    define KERNOU_API __declspec(dllimport)
#  endif
#else
#  define KERNOU_API __attribute__((visibility("default")))
#endif
