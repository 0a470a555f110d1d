#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when all are present.
# Safe to run again and again: only missing packages are fetched.
set -euo pipefail

packages=(
  # toolchain
  g++ make cmake ninja-build pkg-config
  # state block, graphics, fonts, windows, WAV files
  nlohmann-json3-dev libstb-dev libcairo2-dev librsvg2-dev libfreetype-dev libx11-dev
  libsndfile1-dev
  # plug-in interfaces: VST3 SDK headers (inside JUCE's module copy); a second declaration of the VST 2.4
  # interface (GPL), which only the test of our own declaration includes
  juce-modules-source-data fst-dev
  # tests and benchmarks; glibc's locale sources, from which the locale tests compile a German locale
  libgtest-dev libgmock-dev libbenchmark-dev locales
  # the editor's window tests: their own X server, XTest input; fontconfig, which the unload tests' host ends
  xvfb libxtst-dev libfontconfig-dev
  # the sanitizer suites and the fuzz targets: clang with its runtimes (libFuzzer), llvm-symbolizer for reports
  clang libclang-rt-14-dev llvm
  # a real VST3 host for the bundle's test: its scanner and headless Lua sessions
  ardour
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
