// SPDX-License-Identifier: MIT
// The baseline for CPU while waiting: a pause that spins on the clock until
// its deadline, as a busy delay loop does.
#include <chrono>
#include <cstdio>

int main() {
  std::puts("SPINNING");
  std::fflush(stdout);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  while (std::chrono::steady_clock::now() < deadline) {
  }
  return 0;
}
