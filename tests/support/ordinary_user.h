// SPDX-License-Identifier: MIT
// Checks that need the permission bits to bind, or another user's files:
// root is not bound by permission bits, and only root can give a file to
// another user.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "support/sim_game.h"

namespace pf::test {

// A user id that no test runs as, for files of "another user".
inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kThirdUser = 4343;

// Runs checks as an ordinary user: in a child process that gives up root
// when the tests run as root (the folder is then given to user nobody), or
// in this process otherwise.
inline void asOrdinaryUser(const TempFolder& folder, const std::function<void()>& checks) {
  if (::geteuid() != 0) return checks();
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    checks();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks failed as user nobody";
}

}  // namespace pf::test
