uniform vec4 a;
#include "../../../../../../../../../dev/zero"
