# The project's version, one place for both build trees: the packer prints
# it (`ormix-onefile --version`), the CMake package checks it against what
# find_package asks for, and the release archives carry it in their names.
set(ORMIX_ONEFILE_VERSION 1.0.0)
