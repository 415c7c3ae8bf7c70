; The benchmark's peer: an installer built by makensis (Debian's nsis
; package) from the same tree the launcher carries, doing the launcher's
; job: silent, 64-bit, solid LZMA, it installs the tree into "installed"
; beside itself, then runs app.exe and waits for it. With the parameter
; /ifdiff it overwrites only files whose time stamps differ from the stored
; ones (it checks no contents); without it, every file is written.
; Both modes live in one installer: the data-block optimizer stores the
; second copy of the tree as references to the first, so the tree is
; compressed once and both modes read the same data.
;   makensis -DTREE=/path/to/tree -DOUT=/path/to/peer.exe peer.nsi
; Everything else is makensis's default (the installer checks its own CRC
; at every start, as shipped installers do).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
SetDatablockOptimize on
SilentInstall silent
RequestExecutionLevel user
OutFile "${OUT}"
InstallDir "$EXEDIR\installed"

!include FileFunc.nsh

Section
  SetOutPath "$INSTDIR"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ifdiff" $1
  IfErrors always
  SetOverwrite ifdiff
  File /r "${TREE}/*"
  Goto run
always:
  SetOverwrite on
  File /r "${TREE}/*"
run:
  ExecWait '"$INSTDIR\app.exe"' $2
  SetErrorLevel $2
SectionEnd
