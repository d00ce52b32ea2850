// SPDX-License-Identifier: MIT
// For tests only: a rewrite calls this function, when one is set, at the
// moments where another program could try to turn it elsewhere: when its
// lock has found the file and is about to open it, when the lock is held and
// the old content is about to be read, when the rewrite is about to find
// the file it replaces, when it has found and checked that file and is
// about to write, and when its new content is about to take the old file's
// place. A test sets it to swap folders, links and files at those moments.
// The programs never set it.
#pragma once

namespace pf {

enum class RewriteStage { locking, locked, finding, checked, replacing };

extern void (*rewriteTestHook)(RewriteStage stage);

}  // namespace pf
