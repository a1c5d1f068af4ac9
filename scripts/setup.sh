#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  # drawing, text, fonts
  libcairo2-dev libpango1.0-dev libfontconfig-dev librsvg2-dev
  fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
  # window and input
  libsdl2-dev
  # image files
  libjpeg62-turbo-dev libpng-dev libexif-dev libheif-dev libwebp-dev
  # video
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # portable SIMD with run-time dispatch (Core Image's pixel loops)
  libhwy-dev
  # data, network
  nlohmann-json3-dev libcurl4-openssl-dev
  # SIMD with run-time dispatch (kernel programs)
  libhwy-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libvips-dev
  # peers of the Core Image benchmark
  libopencv-dev libavfilter-dev python3-pil
  xvfb xauth xdotool x11-utils libx11-dev
  # network namespaces for the reachability tests (they skip without it)
  iproute2
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
