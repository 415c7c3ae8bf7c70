# The attached-data format's sources: one list for the Windows build
# (format/CMakeLists.txt) and the host-side fuzzing build
# (fuzz/CMakeLists.txt), so that both compile the same code. Portable C++
# that needs only zstd and zlib.
set(ORMIX_FORMAT_SOURCES
  attached_format.cpp name_rules.cpp stream_reader.cpp record_reader.cpp attached_scan.cpp record_cursor.cpp
  spec_template.cpp frame_encoder.cpp compress_options.cpp hand_made_archive.cpp record_writer.cpp
  record_table.cpp frame_step.cpp table_walk.cpp launcher_settings.cpp sha256.cpp launcher_identity.cpp dir_index.cpp main_arguments.cpp frame_walk.cpp
  version_placeholder.cpp outcome.cpp)
list(TRANSFORM ORMIX_FORMAT_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
