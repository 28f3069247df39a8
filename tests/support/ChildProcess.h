// Running a piece of a test in a child process, under limits the test program itself must
// not live with (a file-size limit, an address-space limit, another user's rights).
#pragma once

#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/types.h>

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

// Forks a child that runs the body under the limits, as RunInChild does, while the test goes
// on; its process id, or -1 when no child could be made.
pid_t StartChild(const std::function<int()>& body, const ChildLimits& limits = ChildLimits());

// Waits for a child of StartChild to end; what RunInChild gives.
int WaitForChild(pid_t child);

// Whether this program runs under AddressSanitizer, which cannot live under an
// address-space limit.
bool UnderAddressSanitizer();

// The user and group id of "nobody" when the tests run as root; -1 otherwise (cases that
// need another user are then skipped).
long OtherUserForRoot();

// Two users without accounts for the cases between two users that run at once (a writer
// and another user who races it): the children of a test become them, which needs root;
// such cases skip otherwise.
const long kFirstUser = 65534;
const long kSecondUser = 65533;
// Limits that only make the child the user.
ChildLimits AsUser(long user);

}  // namespace test
}  // namespace qel
