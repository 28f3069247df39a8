/*
 * Runs a function in a forked child under optional limits on file size, address space and user,
 * and reduces the way the child ends to one int. Starting and waiting are separate steps, so a
 * caller can act while the child runs, and RunInChild joins them.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel {
namespace test {

int RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
    const pid_t child = StartChild(body, limits);
    return child < 0 ? -1 : WaitForChild(child);
}

pid_t StartChild(const std::function<int()>& body, const ChildLimits& limits) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (limits.fileSize != RLIM_INFINITY) {
        // With the signal ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limits.fileSize;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (limits.addressSpace != RLIM_INFINITY) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = limits.addressSpace;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    if (limits.userId >= 0) {
        // Groups must change before the user, because after setuid the process has lost the right
        // to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(limits.userId)) != 0 || ::setuid(static_cast<uid_t>(limits.userId)) != 0)
            ::_exit(126);
    }
    int result = 125;
    try {
        result = body();
    } catch (...) {
        result = 124;
    }
    // No exit handlers of the test program run in the child.
    ::_exit(result);
}

int WaitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 9 yields 137, the value shells report.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

long OtherUserForRoot() {
    // Switching users needs root. The -1 given otherwise makes StartChild keep the current user.
    if (::geteuid() != 0) return -1;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? static_cast<long>(nobody->pw_uid) : -1;
}

ChildLimits AsUser(long user) {
    ChildLimits limits;
    limits.userId = user;
    return limits;
}

}  // namespace test
}  // namespace qel
