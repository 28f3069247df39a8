// The rendering core's test program is built from this folder alone, so the shared
// temporary-folder and file helpers of the test suite are compiled into it here.
#include "support/TestFiles.cpp"
