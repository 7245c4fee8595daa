# Sourced by scripts/package and scripts/test: the CMake options of a Debian build, so that the
# tree the test suite runs in is compiled exactly as the packages' programs are.
# Sets the array debian_cmake_args.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
debian_cmake_args=(
    -DCMAKE_BUILD_TYPE=Release
    # Debian's -O2 decides the optimisation, as in a package built by debhelper.
    -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
    -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    "-DCMAKE_SHARED_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
)
