# Cross-compiles for the tablets (aarch64 Linux) with Debian's aarch64-linux-gnu toolchain and the
# :arm64 library packages. Programs built here run on this machine under qemu-aarch64-static,
# which CTest and the test discovery use as the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The Paper Pro has Cortex-A53 cores and the Move Cortex-A55 ones: ARMv8.0 code runs on both.
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-a53")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=cortex-a53")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
# Only the arm64 packages' .pc files; header-only packages keep theirs in /usr/share.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
