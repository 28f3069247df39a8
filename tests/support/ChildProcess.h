// Running a piece of a test in a child process, under limits the test program itself must
// not live with (a file-size limit, an address-space limit, another user's rights).
#pragma once

#include <functional>
#include <string>

#include <sys/resource.h>

namespace qel {
namespace test {

// What the child runs under; an unset limit stays as the parent's.
struct ChildLimits {
    rlim_t fileSize = RLIM_INFINITY;      // RLIMIT_FSIZE, with SIGXFSZ ignored so writes fail instead
    rlim_t addressSpace = RLIM_INFINITY;  // RLIMIT_AS
    long userId = -1;                     // a user to become (needs root), with its group
};

// Forks, applies the limits and runs the body in the child, which exits with the body's
// result. Gives that exit code, or 128 + the signal that ended the child, or -1 when no
// child could be made or waited for (or the limits could not be applied, 126).
int RunInChild(const std::function<int()>& body, const ChildLimits& limits = ChildLimits());

// Whether this program runs under AddressSanitizer, which cannot live under an
// address-space limit.
bool UnderAddressSanitizer();

// The user and group id of "nobody" when the tests run as root; -1 otherwise (cases that
// need another user are then skipped).
long OtherUserForRoot();

}  // namespace test
}  // namespace qel
