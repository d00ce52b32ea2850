// SPDX-License-Identifier: MIT
// For tests only: a rewrite calls this function, when one is set, at the
// moments where another program could try to turn it elsewhere: when it has
// found and checked the file it replaces and is about to write, and when its
// new content is about to take the old file's place. A test sets it to
// swap folders and links at those moments. The programs never set it.
#pragma once

namespace pf {

enum class RewriteStage { checked, replacing };

extern void (*rewriteTestHook)(RewriteStage stage);

}  // namespace pf
