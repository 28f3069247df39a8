#include "support/FailingCalls.h"

#include <cerrno>
#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

namespace qel {
namespace test {

namespace {

EnFileCall g_call = EnFileCall::Rename;
int g_remaining = 0;  // calls of the armed kind until the failing one; 0: nothing armed
bool g_failed = false;
bool g_kill = false;  // the armed call ends the process rather than failing
bool g_noLinks = false;  // every link call fails, as on a file system without links

// Whether a link call is refused as a file system without links refuses it.
bool LinkRefused() {
    if (!g_noLinks) return false;
    errno = EPERM;
    return true;
}

// Whether this call is the armed one, which then fails with EIO.
bool FailsNow(EnFileCall call) {
    if (g_remaining == 0 || call != g_call || --g_remaining != 0) return false;
    if (g_kill) ::_exit(kKilledAtCall);
    g_failed = true;
    errno = EIO;
    return true;
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void RefuseLinks() {
    g_noLinks = true;
}

void FailNthCall(EnFileCall call, int n) {
    g_call = call;
    g_remaining = n > 0 ? n : 0;
    g_failed = false;
    g_kill = false;
}

void KillAtNthCall(EnFileCall call, int n) {
    FailNthCall(call, n);
    g_kill = true;
}

bool ArmedCallFailed() {
    return g_failed;
}

}  // namespace test
}  // namespace qel

using qel::test::EnFileCall;
using qel::test::FailsNow;
using qel::test::LinkRefused;
using qel::test::Next;

// The definitions that stand in for the C library's, declared by its headers. Seen from
// outside the program, so that the shared libraries' calls come here too.
#define VISIBLE __attribute__((visibility("default")))

extern "C" {

VISIBLE int rename(const char* from, const char* to) noexcept {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return FailsNow(EnFileCall::Rename) ? -1 : next(from, to);
}

VISIBLE int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return FailsNow(EnFileCall::Rename) ? -1 : next(fromFolder, from, toFolder, to);
}

VISIBLE int link(const char* from, const char* to) noexcept {
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    return LinkRefused() || FailsNow(EnFileCall::Link) ? -1 : next(from, to);
}

VISIBLE int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return LinkRefused() || FailsNow(EnFileCall::Link) ? -1 : next(fromFolder, from, toFolder, to, flags);
}

VISIBLE int unlink(const char* path) noexcept {
    static const auto next = Next<int (*)(const char*)>("unlink");
    return FailsNow(EnFileCall::Unlink) ? -1 : next(path);
}

VISIBLE int unlinkat(int folder, const char* path, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    return FailsNow(EnFileCall::Unlink) ? -1 : next(folder, path, flags);
}

}  // extern "C"

#undef VISIBLE
