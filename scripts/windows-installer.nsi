; Brivalo's per-user installer for Windows, built by scripts/windows with Debian's makensis:
;
;   makensis -DVERSION=1.0.0 -DPUBLISHER=Brivalo -DSOURCE=DIR -DLISTS=DIR -DSIZE_KB=N \
;            -DOUTFILE=FILE [-DSIGN=scripts/windows-sign] scripts/windows-installer.nsi
;
; SOURCE is the portable folder; LISTS holds install.nsh and uninstall.nsh, the commands that
; install and remove each of its files (scripts/windows writes them from that folder). With
; SIGN, makensis signs the uninstaller before it packs it, then the installer, by that command.
;
; It installs into %LOCALAPPDATA%\Programs\Brivalo without administrator rights: a folder the
; user can write, since Save puts Quenmark.file and Quenmark.exe beside brivalo.exe. The
; uninstaller removes exactly what was installed, so the configuration in %APPDATA%\Brivalo
; and every Quenmark.* beside the program stay. The folder goes on the user's PATH (the Path
; value of HKCU\Environment), for brivalo-check in consoles and CI jobs; the uninstaller takes
; that entry out and leaves every other as it was. It refuses to install while Brivalo's MSI
; package is installed, as that package refuses while this one is: the two would share the
; Start-menu entry and the PATH, and one's uninstaller would take them from the other.

; A 64-bit installer for a 64-bit program (it also runs where Windows has no 32-bit layer).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define PRODUCT "Brivalo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestSupportedOS all
ManifestDPIAware true
ShowInstDetails hide
ShowUninstDetails hide

!pragma warning disable 9100 ; no LegalCopyright: the version information names no holder
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!ifdef SIGN
!uninstfinalize '"${SIGN}" "%1"' = 0
!finalize '"${SIGN}" "%1"' = 0
!endif

!define MUI_ICON "${SOURCE}/media/QIRO.ico"
!define MUI_UNICON "${SOURCE}/media/QIRO.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\brivalo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; $R2: where ";$R1;" stands in ";$R0;", case aside as Windows compares paths, or -1.
!macro DEFINE_FIND_ENTRY PREFIX
Function ${PREFIX}FindEntry
    StrCpy $R3 ";$R0;"
    StrCpy $R4 ";$R1;"
    StrLen $R5 $R4
    StrLen $R6 $R3
    IntOp $R6 $R6 - $R5
    StrCpy $R2 0
    ${DoWhile} $R2 <= $R6
        StrCpy $R7 $R3 $R5 $R2
        ${If} $R7 == $R4
            Return
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R2 -1
FunctionEnd
!macroend
!insertmacro DEFINE_FIND_ENTRY ""
!insertmacro DEFINE_FIND_ENTRY "un."

; Tells running programs (Explorer, and through it new consoles) that the environment changed.
!define ANNOUNCE_ENVIRONMENT \
    'SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000'

; $INSTDIR as the last entry of the user's PATH, unless it is there already. NSIS holds strings
; of NSIS_MAX_STRLEN - 1 characters: a value that long may have been read cut short, and one
; that would grow beyond it cannot be written, so either is left as it is.
!define /math PATH_LONGEST ${NSIS_MAX_STRLEN} - 1
Function AddToPath
    ReadRegStr $R0 HKCU "Environment" "Path"
    StrCpy $R1 "$INSTDIR"
    Call FindEntry
    ${If} $R2 >= 0
        Return
    ${EndIf}
    StrLen $0 $R0
    StrLen $1 $R1
    IntOp $0 $0 + $1
    ${If} $0 >= ${PATH_LONGEST}
        DetailPrint "Your PATH is too long to add $INSTDIR to it"
        Return
    ${EndIf}
    ${If} $R0 == ""
        WriteRegExpandStr HKCU "Environment" "Path" "$R1"
    ${Else}
        WriteRegExpandStr HKCU "Environment" "Path" "$R0;$R1"
    ${EndIf}
    ${ANNOUNCE_ENVIRONMENT}
FunctionEnd

; Takes the entry $INSTDIR out of the user's PATH, exactly that one: the others stay as they
; were, empty ones and their order included. A PATH that only held it goes.
Function un.RemoveFromPath
    ReadRegStr $R0 HKCU "Environment" "Path"
    StrLen $0 $R0
    ${If} $0 >= ${PATH_LONGEST}
        Return
    ${EndIf}
    StrCpy $R1 "$INSTDIR"
    Call un.FindEntry
    ${If} $R2 < 0
        Return
    ${EndIf}
    ; In ";$R0;": what stands before the entry's leading ";", then from its closing ";" on.
    IntOp $1 $R2 + $R5
    IntOp $1 $1 - 1
    StrCpy $2 $R3 $R2
    StrCpy $3 $R3 "" $1
    StrCpy $R0 "$2$3" "" 1
    StrCpy $R0 $R0 -1
    ${If} $R0 == ""
        DeleteRegValue HKCU "Environment" "Path"
    ${Else}
        WriteRegExpandStr HKCU "Environment" "Path" "$R0"
    ${EndIf}
    ${ANNOUNCE_ENVIRONMENT}
FunctionEnd

; The current user's Start menu and registry only.
Function .onInit
    SetShellVarContext current
    ReadRegStr $0 HKCU "Software\${PRODUCT}\MSI" "InstallLocation"
    ${If} $0 != ""
        MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} is installed from its MSI package in $0. \
            Uninstall that first (Settings, Apps), then run this setup again." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "${PRODUCT}"
    !include "${LISTS}/install.nsh"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\brivalo.exe"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brivalo.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    Call AddToPath
SectionEnd

; What the installer put there and nothing else; a folder goes only once it is empty.
Section "Uninstall"
    !include "${LISTS}/uninstall.nsh"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    Call un.RemoveFromPath
SectionEnd
