; The Windows installer: both programs and their texts into Program Files,
; a Start-menu entry, and an uninstaller that Apps & features lists.
; scripts/windows-dist runs makensis with VERSION, ICON, SIZE_KB (the
; installed size), STAGE (the folder holding the files to install) and
; OUTFILE defined. /S installs and uninstalls silently; /D=FOLDER (last on
; the command line) installs elsewhere.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KIPLO"

Name "KIPLO ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\KIPLO"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "KIPLO"
VIAddVersionKey /LANG=1033 "FileDescription" "KIPLO ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GNU General Public License version 3 or later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kiplo.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\COPYING.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one used where Windows speaks neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "KIPLO needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "KIPLO"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\kiplo.exe"
  File "${STAGE}\kiplo-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\COPYING.txt"
  File "${STAGE}\LGPL-3.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\KIPLO"
  CreateShortcut "$SMPROGRAMS\KIPLO\KIPLO.lnk" "$INSTDIR\kiplo.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "KIPLO"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "KIPLO"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kiplo.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\KIPLO\KIPLO.lnk"
  RMDir "$SMPROGRAMS\KIPLO"
  Delete "$INSTDIR\kiplo.exe"
  Delete "$INSTDIR\kiplo-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\COPYING.txt"
  Delete "$INSTDIR\LGPL-3.txt"
  ; The user's settings stay: kiplo.ini lives in %APPDATA%\kiplo, as Program
  ; Files cannot be written.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
