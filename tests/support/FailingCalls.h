// Making one call of the C library that renames, links or removes a file fail, as a failing
// disk or a file system that refuses it would, to test what a save leaves after a failure at
// each of its steps. The test program's own rename, link and unlink (and their "at" forms)
// stand in for the C library's, for its own code, the library under test and the shared
// libraries it uses alike; they pass every call through until a failure is armed, which a
// test does only in a child process (support/ChildProcess.h).
#pragma once

namespace qel {
namespace test {

enum class EnFileCall { Rename, Link, Unlink };

// From now on the nth call of that kind (1: the next one) fails with EIO; every other call
// passes through.
void FailNthCall(EnFileCall call, int n);

// The exit code of a process ended at a call by KillAtNthCall.
const int kKilledAtCall = 99;

// From now on the process ends at once, as if killed, when it makes the nth call of that
// kind, before the call is made: with the exit code kKilledAtCall and no clean-up.
void KillAtNthCall(EnFileCall call, int n);

// From now on every link call fails with EPERM, as on a file system without hard links
// (one made for removable disks).
void RefuseLinks();

// Whether the armed call has been made and failed.
bool ArmedCallFailed();

}  // namespace test
}  // namespace qel
