// Export macro of the bson layer: its classes are visible, everything else stays hidden.
#pragma once

#if defined(_WIN32)
#  if defined(QELBSON_BUILD)
#    define QELBSON_API __declspec(dllexport)
#  else
#    define QELBSON_API __declspec(dllimport)
#  endif
#else
#  define QELBSON_API __attribute__((visibility("default")))
#endif
