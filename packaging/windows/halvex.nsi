; The Windows installer of the release program, for NSIS 3 (makensis):
;   makensis /DPAYLOAD=<staged folder> /DVERSION=10.0.0 /DOUTFILE=<setup.exe> halvex.nsi
; PAYLOAD is the folder that build-installer.ps1 stages: halvex.exe, the Qt libraries and plugins that
; windeployqt copies beside it, the other DLLs, assets\ and src\core\resources\router.php.
;
; Per user: no administrator rights are needed to install, and the program goes to
; %LOCALAPPDATA%\Programs\Halvex, the folder the program recognises itself as installed by (it then works
; in %LOCALAPPDATA%\Halvex\work). The folder is therefore fixed: there is no folder page.
; The program itself asks for administrator rights at every start (the Windows elevation prompt); the
; Start-menu entry starts it as the user, and the program relaunches itself elevated.
; The uninstaller removes the program folder, the Start-menu entry, its own registry entry and the
; start-with-logon value; it never touches the user's apps, deployments or settings
; (%LOCALAPPDATA%\Halvex, %APPDATA%\Kormen).

; The program is a 64-bit build; so is its installer.
Target amd64-unicode
ManifestDPIAware true

!ifndef VERSION
    !define VERSION "10.0.0"
!endif
!ifndef PAYLOAD
    !error "PAYLOAD: the staged program folder (makensis /DPAYLOAD=...)"
!endif
!ifndef OUTFILE
    !define OUTFILE "halvex-${VERSION}-setup.exe"
!endif

!define PRODUCT "Halvex"
!define PUBLISHER "Kormen"
!define EXE "halvex.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${PAYLOAD}\assets\icon.ico"
!define MUI_UNICON "${PAYLOAD}\assets\icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Turkish"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Halvex" SecProgram
    SectionIn RO
    ; An update replaces the program's files; what an older version left and this one lacks goes.
    RMDir /r "$INSTDIR"
    SetOutPath "$INSTDIR"
    File /r "${PAYLOAD}\*.*"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The Start-menu entry of this user. Its working folder is the program folder; the installed
    ; program works in its data folder whatever the working folder.
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${EXE}$\""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\Uninstall.exe$\""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\Uninstall.exe$\" /S"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; The program folder only: the apps, deployments and settings live elsewhere and stay.
    RMDir /r "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The start-with-logon value would start a program that is gone.
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
SectionEnd
