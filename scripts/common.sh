# Shared by the scripts: where things are, and installing missing packages.
# Sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The Debian packages every build needs.
build_packages=(cmake ninja-build g++ pkg-config libncurses-dev libsdl2-dev)

# ensure_packages PKG...: installs the packages that are missing. As root
# they are installed with apt-get; otherwise the one command that installs
# them is printed and the script stops with status 1.
ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; assuming these are installed: $*" >&2
    return 0
  fi
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q </dev/null >&2 || exit 1
  apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2 || exit 1
}

job_count() { nproc 2>/dev/null || echo 2; }
