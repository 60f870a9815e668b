#!/usr/bin/env bash
# Installs the Debian 12 packages PlexaCore builds, tests and runs with.
# Idempotent: asks apt only for what is missing, and does nothing when all is there.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git
  # Qt 5
  qtbase5-dev libqt5svg5-dev libqt5opengl5-dev
  # voxels and meshes
  libopenvdb-dev libboost-iostreams-dev libtbb-dev
  # numerics
  libeigen3-dev libarmadillo-dev libmumps-seq-dev libsuitesparse-dev libopenblas-dev
  # file formats
  libnifti-dev lib3mf-dev libfreetype-dev libdxflib-dev libminizip-dev zlib1g-dev libpugixml-dev
  nlohmann-json3-dev
  # crypto, expressions, logging
  libsodium-dev libmuparser-dev libspdlog-dev libfmt-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth libgl1-mesa-dri unzip zip python3
  # a decimal-comma locale, for the tests that read numbers under one
  locales
  # independent reader of the STL files the mesh export writes
  admesh
  # independent reader of the NIfTI files the simulation writes
  python3-nibabel
  # independent reader of the images apps save through the flat interface
  python3-pil
  # VTK's own readers of the VTU and VTI result files the simulation writes
  python3-vtk9
  # OpenVDB's own Python reader and writer of the VDB files the export writes and the
  # import tests read
  python3-openvdb
  # an independent writer of the DXF drawings the lattice reader tests read
  python3-ezdxf
  # the interactive program driven and photographed as a person would: pointer and keys,
  # screenshots of the virtual screen
  xdotool imagemagick
  # the decimation benchmark's peers
  libmeshoptimizer-dev libopenmesh-dev
)

# Generates de_DE.UTF-8 once, when it is missing and we may.
ensure_test_locale() {
  locale -a 2>/dev/null | grep -ix 'de_DE.utf8' >/dev/null && return 0
  [[ $(id -u) -eq 0 ]] && command -v locale-gen >/dev/null || return 0
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
}

# One query for all of them: the installed ones answer "name install ok installed".
declare -A installed=()
while read -r name want ok state; do
  [[ "$want $ok $state" == "install ok installed" ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  ensure_test_locale
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages and not root; install them with apt-get as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another package manager may hold its lock for a while (an unattended upgrade): wait for it
# rather than fail, and say what failed when apt-get does (its own exit code, 100, is also the
# program's code for an app that does not load).
apt_get() {
  apt-get -o DPkg::Lock::Timeout=300 "$@" || {
    echo "install-deps: apt-get $1 failed (exit code $?)" >&2
    exit 1
  }
}
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
ensure_test_locale
