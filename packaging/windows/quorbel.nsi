; The Windows installer, made by scripts/package-windows with makensis, which passes
;   VERSION, VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH   from the project's version
;   STAGE      the folder with the stripped Quorbel.exe and LICENSE.txt (CRLF)
;   ROOT       the checkout, for the icon
;   SIZE_KIB   the installed size for the "Apps" list
;   OUTFILE    the installer's path
;   SIGN       (when signing) the command that signs a file in place
;
; A per-user install: the program and its uninstaller go to the user's own program folder, the
; shortcut to the user's own Start menu and the uninstall entry to HKCU, so neither the installer
; nor the program ever asks for administrator rights. /S installs (and uninstalls) silently.

Unicode true
; The program is 64-bit; so is its installer, which also runs where no 32-bit Windows layer is.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Drawn at the display's scale (125 to 200 %) rather than blown up blurred by Windows, and
; declared for every Windows up to 10 and 11, so that none treats it as an old program.
ManifestDPIAware true
ManifestSupportedOS all

!ifdef SIGN
; The uninstaller is signed before it is packed into the installer, the installer once written:
; an unsigned uninstall.exe would be the one file of the install that Windows warns about.
!uninstfinalize '"${SIGN}" "%1"' = 0
!finalize '"${SIGN}" "%1"' = 0
!endif

; Without the version: the entry in "Apps" is what winget and Windows match an installed copy by,
; and the shortcut is what an upgrade's uninstaller removes, so neither may change from one
; version to the next. The version is in DisplayVersion.
!define APP "Tembrik Quorbel"
!define EXE "Quorbel.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorbel"
!define PUBLISHER "Tembrik"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quorbel"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP}"
ShowInstDetails show
ShowUninstDetails show

; One set: the strings say what the fixed part says, the product is named as its shortcut and its
; entry in "Apps", and the copyright line names the publisher, in German like the rest.
!define VERSION_RECORD "${VERSION}.0"
VIProductVersion "${VERSION_RECORD}"
VIFileVersion "${VERSION_RECORD}"
VIAddVersionKey /LANG=1031 "ProductName" "${APP}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installation von ${APP}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION_RECORD}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION_RECORD}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Copyright © 2026 ${PUBLISHER}, MIT-Lizenz"

!include "MUI2.nsh"

!define MUI_ICON "${ROOT}/app/resources/quorbel.ico"
!define MUI_UNICON "${ROOT}/app/resources/quorbel.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert $(^NameDA) für Ihr Benutzerkonto. \
Administratorrechte sind dafür nicht nötig.$\r$\n$\r$\n\
Bitte beachten Sie: Umbenennungen lassen sich nicht rückgängig machen, und die Esc-Taste leert \
die ganze Liste.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

Section "Quorbel"
    SetOutPath "$INSTDIR"
    ; A running program's file cannot be replaced. A silent install would skip it and still
    ; report success, so the old file goes first, or nothing happens at all.
retry:
    ClearErrors
    Delete "$INSTDIR\${EXE}"
    IfErrors 0 free
    IfFileExists "$INSTDIR\${EXE}" 0 free
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$INSTDIR\${EXE} lässt sich nicht ersetzen. Bitte beenden Sie ${APP} und versuchen Sie es erneut." \
        /SD IDCANCEL IDRETRY retry
    Abort "${APP} wurde nicht installiert."
free:
    ClearErrors
    File "${STAGE}/${EXE}"
    File "${STAGE}/LICENSE.txt"
    IfErrors 0 +2
    Abort "${APP} wurde nicht vollständig installiert."
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    ; Straight into the Start menu's program list, as the window is named.
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://tembrik.de/quorbel"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KIB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; The program first: while it runs its file cannot be deleted, and then nothing else is
    ; removed either, so the entry in the "Apps" list stays and a second try can finish the job.
retry:
    ClearErrors
    Delete "$INSTDIR\${EXE}"
    IfErrors 0 removed
    IfFileExists "$INSTDIR\${EXE}" 0 removed
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$INSTDIR\${EXE} lässt sich nicht entfernen. Bitte beenden Sie ${APP} und versuchen Sie es erneut." \
        /SD IDCANCEL IDRETRY retry
    Abort "${APP} wurde nicht entfernt."
removed:
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: whatever else the user put into the folder stays.
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
