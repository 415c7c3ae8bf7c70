# zstd for the builds on this machine itself (native/, fuzz/, tests/host/):
# a static library compiled in the build tree from the same source package as
# the launcher's zstd (scripts/setup.sh unpacks it; scripts/common.sh names
# it), with the tree's own compiler and flags, sanitizers included. Never the
# system's shared libzstd: format/stream_reader decodes with zstd's
# bufferless calls, which belong to its static-only interface and may change
# from one build of zstd to the next, so the code must be linked with the
# very zstd whose headers it was compiled against.
#
#   include(cmake/OrmixHostZstd.cmake)   -> target ormix_host_zstd
#
# The tree's project must enable C. The library is built as zstd's own build
# configures it for the launcher (no legacy formats, multithreaded
# compression), without its assembly: the launcher's Windows build has none
# either, and a sanitizer sees no access made by it. Its compressor is
# compiled without the tree's sanitizers: the tests' subject is how archives
# are read (the launcher's decoding); the compressor only makes their input,
# and instrumented it takes five times as long to build.
set(ORMIX_ZSTD_SOURCE_DIR "" CACHE PATH "zstd's unpacked source package (scripts/common.sh: ZSTD_SOURCE)")
if(NOT EXISTS "${ORMIX_ZSTD_SOURCE_DIR}/lib/zstd.h")
  message(FATAL_ERROR "no zstd source at ORMIX_ZSTD_SOURCE_DIR='${ORMIX_ZSTD_SOURCE_DIR}' (scripts/setup.sh unpacks it)")
endif()
find_package(Threads REQUIRED)
set(zstd_lib "${ORMIX_ZSTD_SOURCE_DIR}/lib")
file(GLOB ormix_zstd_compressor "${zstd_lib}/compress/*.c")
file(GLOB ormix_zstd_sources "${zstd_lib}/common/*.c" "${zstd_lib}/decompress/*.c")
add_library(ormix_host_zstd STATIC ${ormix_zstd_sources} ${ormix_zstd_compressor})
set_source_files_properties(${ormix_zstd_compressor} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
set_target_properties(ormix_host_zstd PROPERTIES LINKER_LANGUAGE C POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(ormix_host_zstd PRIVATE XXH_NAMESPACE=ZSTD_ ZSTD_LEGACY_SUPPORT=0 ZSTD_MULTITHREAD
                           ZSTD_DISABLE_ASM)
target_include_directories(ormix_host_zstd SYSTEM PUBLIC "${zstd_lib}")
target_include_directories(ormix_host_zstd PRIVATE "${zstd_lib}/common")
# zstd's code, not the project's: the project's warnings are not for it.
target_compile_options(ormix_host_zstd PRIVATE -w)
target_link_libraries(ormix_host_zstd PUBLIC Threads::Threads)
