// SPDX-License-Identifier: MIT
// For tests only: a rewrite calls this function, when one is set, at the
// moments where another program could try to turn it elsewhere: when it has
// found and checked the file it replaces and is about to write, when its
// new content is about to take the old file's place, and when its lock has
// found the file and is about to open it. A test sets it to swap folders,
// links and files at those moments. The programs never set it.
#pragma once

namespace pf {

enum class RewriteStage { checked, replacing, locking };

extern void (*rewriteTestHook)(RewriteStage stage);

}  // namespace pf
