# SPDX-License-Identifier: MIT
# The pseudo-terminal harness (a program run under a terminal emulator,
# libvterm) as one library, compiled once for the end-to-end, fault and host
# tests and the benchmarks. Included by tests/e2e/ and bench/.
if(NOT TARGET pty_terminal)
  pkg_check_modules(PTY_TERMINAL_VTERM REQUIRED IMPORTED_TARGET GLOBAL vterm)
  add_library(pty_terminal STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_terminal.cpp)
  target_include_directories(pty_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(pty_terminal PUBLIC PkgConfig::PTY_TERMINAL_VTERM util)
endif()
