; The Windows installer: packs the installed layout (the program, its probe
; helper, bin\, docs\, locales\) into Tovrelle-Setup.exe.
; Built by scripts/windows/make-installer.sh, which passes
;   LAYOUT_DIR  the folder `cmake --install` filled
;   LISTS_DIR   the folder holding version.nsh and the generated file lists
;   OUTFILE     the installer to write
;
; The program's updater starts this installer with /SILENT /SUPPRESSMSGBOXES
; /NORESTART, the switches of Inno Setup installers, a moment before the
; program exits: the switches are understood here, and the installer waits for
; the program's files to be released instead of failing on them.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh

!ifndef LAYOUT_DIR | LISTS_DIR | OUTFILE
  !error "LAYOUT_DIR, LISTS_DIR and OUTFILE must be defined (see scripts/windows/make-installer.sh)"
!endif
!include "${LISTS_DIR}/version.nsh"
; Generated from the layout: the macros INSTALL_FILES, UNINSTALL_FILES and
; IN_USE_CHECKS (every program and library, through CHECK_IN_USE).
!include "${LISTS_DIR}/files.nsh"

!define PRODUCT "Tovrelle"
!define PROGRAM_FILE "Tovrelle.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRODUCT_KEY "Software\${PRODUCT}"
; The name of the running program's single-instance mutex.
!define INSTANCE_MUTEX "Tovrelle"
; How long the files may stay in use, in steps of WAIT_STEP_MS: two minutes
; when nobody can be asked (the updater's hand-over), five seconds before a
; person is asked to close the program.
!define WAIT_STEP_MS 250
!define WAIT_STEPS_UNATTENDED 480
!define WAIT_STEPS_ATTENDED 20

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
RequestExecutionLevel admin
; A file that cannot be written stops the installation: never a half-replaced program.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${TOVRELLE_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${TOVRELLE_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductVersion" "${TOVRELLE_VERSION_LABEL}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The first language loaded is the one used when the system's is neither.
LoadLanguageFile "${NSISDIR}/Contrib/Language files/English.nlf"
LoadLanguageFile "${NSISDIR}/Contrib/Language files/French.nlf"

LangString WaitingForProgram ${LANG_ENGLISH} "Waiting for ${PRODUCT} to close..."
LangString WaitingForProgram ${LANG_FRENCH} "En attente de la fermeture de ${PRODUCT}..."
LangString ProgramInUse ${LANG_ENGLISH} "${PRODUCT} is still running. Close it, then choose Retry."
LangString ProgramInUse ${LANG_FRENCH} "${PRODUCT} est encore ouvert. Fermez-le, puis choisissez Recommencer."
LangString ProgramStillRunning ${LANG_ENGLISH} "${PRODUCT} is still running: nothing was changed."
LangString ProgramStillRunning ${LANG_FRENCH} "${PRODUCT} est encore ouvert : rien n'a été modifié."

Var SuppressMessageBoxes

; Inno Setup's switches, as the updater passes them: /SILENT and /VERYSILENT
; run without the wizard (NSIS's own switch is /S), /SUPPRESSMSGBOXES answers
; every question with its default. /NORESTART is accepted: nothing here ever
; restarts the computer (no file is replaced at the next start).
!macro READ_SWITCHES
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  StrCpy $SuppressMessageBoxes 0
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $SuppressMessageBoxes 1
  ${EndIf}
!macroend

; Sets $0 to 1 when the file exists and cannot be opened for writing (Windows
; refuses it while a program runs from it or has it loaded).
!macro CHECK_IN_USE PATH
  ${If} ${FileExists} "${PATH}"
    ClearErrors
    FileOpen $2 "${PATH}" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
!macroend

; Defines the wait for the program to let go of its files, for the installer
; and (with PREFIX "un.") the uninstaller.
!macro DEFINE_WAIT PREFIX
Function ${PREFIX}ProgramInUse
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
    Return
  ${EndIf}
  !insertmacro IN_USE_CHECKS
FunctionEnd

Function ${PREFIX}WaitForProgram
  StrCpy $3 0
  ${If} ${Silent}
  ${OrIf} $SuppressMessageBoxes == 1
    StrCpy $4 ${WAIT_STEPS_UNATTENDED}
  ${Else}
    StrCpy $4 ${WAIT_STEPS_ATTENDED}
  ${EndIf}
  ${Do}
    Call ${PREFIX}ProgramInUse
    ${If} $0 == 0
      Return
    ${EndIf}
    ${If} $3 == 0
      DetailPrint "$(WaitingForProgram)"
    ${EndIf}
    ${If} $3 >= $4
      ${If} ${Silent}
      ${OrIf} $SuppressMessageBoxes == 1
        Abort "$(ProgramStillRunning)"
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramInUse)" /SD IDCANCEL IDRETRY +2
      Abort "$(ProgramStillRunning)"
      StrCpy $3 0
    ${EndIf}
    Sleep ${WAIT_STEP_MS}
    IntOp $3 $3 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT ""
!insertmacro DEFINE_WAIT "un."

Function .onInit
  !insertmacro READ_SWITCHES
FunctionEnd

Function un.onInit
  !insertmacro READ_SWITCHES
FunctionEnd

Section "Install"
  Call WaitForProgram
  ; An earlier version's own uninstaller knows its files: it removes them all,
  ; so none that this version no longer ships is left behind. It runs in place
  ; (_?=) and so leaves itself, overwritten below.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR' $0
    DetailPrint "${UNINSTALLER}: $0"
  ${EndIf}
  !insertmacro INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Per-machine: the shortcut is every user's.
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}"

  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${TOVRELLE_VERSION_LABEL}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Call un.WaitForProgram
  ; Only what the installer wrote: a folder is removed only once empty, and
  ; the user's configuration under %APPDATA% is left alone.
  !insertmacro UNINSTALL_FILES
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${PRODUCT_KEY}"
SectionEnd
