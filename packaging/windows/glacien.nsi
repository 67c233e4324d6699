; The setup program of the Glacien programs for Windows, made by the CMake target windows-setup,
; which defines VERSION, VERSION4 (four numbers), OUTFILE, PROGRAMS (the generated list of the
; programs' files), PACKAGING (the source folder packaging) and ICON.
;
; It installs for the current user, without administrator rights: the programs, the alarm sound
; and the help into %LOCALAPPDATA%\Programs\Glacien, Start-menu entries, and an uninstaller
; registered under HKEY_CURRENT_USER. Optionally the control centre starts at login.
;
; Silent use: glacien-setup-VERSION.exe /S [/RUNATLOGIN] [/D=FOLDER]  (/D last, unquoted)
;             uninstall.exe /S

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No copyright line in the version information.
!pragma warning disable 9100

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include "${PROGRAMS}"

!define PRODUCT "Glacien"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glacien"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Glacien Control Centre"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Glacien"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\unitpanel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the Glacien Control Centre"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Programs" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro GLACIEN_INSTALL_PROGRAMS
  ; The control centre finds its alarm sound and its help beside itself.
  File "${PACKAGING}/Alarm.wav"
  SetOutPath "$INSTDIR\help"
  File "${PACKAGING}/help/unitpanel.html"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\unitpanel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Start-menu entries" SecStartMenu
  CreateDirectory "$SMPROGRAMS\Glacien"
  !insertmacro GLACIEN_START_MENU_ENTRIES
  CreateShortcut "$SMPROGRAMS\Glacien\Glacien Help.lnk" "$INSTDIR\help\unitpanel.html"
  CreateShortcut "$SMPROGRAMS\Glacien\Uninstall Glacien.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section /o "Start the control centre at login" SecRunAtLogin
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\unitpanel.exe" --wait-for-unit'
SectionEnd

; A new install without the login start takes away one an earlier install left.
Section "-RunAtLoginOff"
  ${IfNot} ${SectionIsSelected} ${SecRunAtLogin}
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} "The control centre, the firmware updater, the firmware file maker, the alarm sound and the help."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartMenu} "Entries for the control centre, its help and the uninstaller in the Start menu."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRunAtLogin} "Start the control centre when you log in; it waits quietly until the unit is connected."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; /RUNATLOGIN selects the login start, for silent installs.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RUNATLOGIN" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRunAtLogin}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro GLACIEN_REMOVE_PROGRAMS
  Delete "$INSTDIR\Alarm.wav"
  Delete "$INSTDIR\help\unitpanel.html"
  RMDir "$INSTDIR\help"
  Delete "$SMPROGRAMS\Glacien\Glacien Help.lnk"
  Delete "$SMPROGRAMS\Glacien\Uninstall Glacien.lnk"
  RMDir "$SMPROGRAMS\Glacien"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files of the user's own in the folder stay.
  RMDir "$INSTDIR"
SectionEnd
