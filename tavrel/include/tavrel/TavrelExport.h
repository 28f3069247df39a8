// Export macro of the rendering core: its classes are visible, everything else stays hidden.
#pragma once

#if defined(_WIN32)
#  if defined(TAVREL_BUILD)
#    define TAVREL_API __declspec(dllexport)
#  else
#    define TAVREL_API __declspec(dllimport)
#  endif
#else
#  define TAVREL_API __attribute__((visibility("default")))
#endif
