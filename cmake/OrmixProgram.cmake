# ormix_wide_entry(<target>)
# A Windows program of the project, console or GUI, whose entry point takes
# UTF-16 arguments (wmain or wWinMain): mingw-w64 needs -municode both to
# compile it and to link the start-up code that calls that entry.
function(ormix_wide_entry target)
  target_compile_options(${target} PRIVATE -municode)
  target_link_options(${target} PRIVATE -municode)
endfunction()
