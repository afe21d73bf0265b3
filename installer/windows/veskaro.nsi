; Veskaro's installer for 64-bit Windows, made with NSIS's makensis by build-setup beside this
; file, which passes:
;   VERSION  the programs' version (2.0.0)
;   FILES    the folder of the files to install: veskaro.exe, veskaro-cli.exe, README.md,
;            LICENSE and third-party\
;   ICON     the program's icon, which the installer and the uninstaller carry too
;   OUTPUT   the installer to write
;   SVG      defined when the programs read SVG, which then joins the "Open with" types
;
; It installs for the current user by default, without administrator rights, into
; %LOCALAPPDATA%\Programs\Veskaro, and offers all users of the machine as a choice (into
; Program Files, after Windows asks for administrator rights). The registry keys go to the
; current user's hive or the machine's accordingly (SHCTX). Silent: setup.exe /S, with
; /AllUsers for every user; /D=FOLDER chooses the folder.
;
; "Open with" follows Windows' rules for an application that handles a type without owning it:
; the application's SupportedTypes, and its ProgID in each type's OpenWithProgids. No type's
; default program is changed. The uninstaller removes exactly what the installer added: its
; files, the shortcut, its values and keys, and the folders and type keys left empty by that.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define PUBLISHER "The Veskaro authors"
!define PROGID "Veskaro.Picture"
!define APP_KEY "Software\Classes\Applications\veskaro.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Veskaro"

Name "Veskaro"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Veskaro"
BrandingText "Veskaro ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Veskaro"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "FileDescription" "Veskaro 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PUBLISHER}，MIT 许可证"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\veskaro.exe"

; Whether this run installs for every user (set by the mode page or /AllUsers).
Var all_users
Var mode_page_current_user
Var mode_page_all_users

Page custom ModePageShow ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString mode_title ${LANG_SIMPCHINESE} "选择安装方式"
LangString mode_subtitle ${LANG_SIMPCHINESE} "为谁安装 Veskaro？"
LangString mode_current_user ${LANG_SIMPCHINESE} "仅为我安装（推荐，不需要管理员权限）"
LangString mode_all_users ${LANG_SIMPCHINESE} "为这台电脑的所有用户安装（需要管理员权限）"
LangString shortcut_description ${LANG_SIMPCHINESE} "把一张图片转换成包含多种尺寸的Windows图标（.ico）"
LangString type_name ${LANG_SIMPCHINESE} "图片"

; The image types offered "Open with" Veskaro, the extensions its readers take.
!macro for_each_type MACRO
  !insertmacro ${MACRO} ".png"
  !insertmacro ${MACRO} ".jpg"
  !insertmacro ${MACRO} ".jpeg"
  !insertmacro ${MACRO} ".jpe"
  !insertmacro ${MACRO} ".jfif"
  !insertmacro ${MACRO} ".webp"
  !insertmacro ${MACRO} ".gif"
  !ifdef SVG
    !insertmacro ${MACRO} ".svg"
    !insertmacro ${MACRO} ".svgz"
  !endif
!macroend

!macro register_type EXTENSION
  WriteRegStr SHCTX "${APP_KEY}\SupportedTypes" "${EXTENSION}" ""
  WriteRegStr SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}" ""
!macroend

!macro unregister_type EXTENSION
  DeleteRegValue SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXTENSION}\OpenWithProgids"
  DeleteRegKey /ifempty SHCTX "Software\Classes\${EXTENSION}"
!macroend

; Windows reads the associations again after this notice (SHCNE_ASSOCCHANGED).
!macro notify_shell
  System::Call "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"
!macroend

; An all-users run is asked for with "/AllUsers" on the command line.
!macro read_mode
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AllUsers" $1
  ${If} ${Errors}
    StrCpy $all_users 0
  ${Else}
    StrCpy $all_users 1
  ${EndIf}
!macroend

; UserInfo says "Admin" only to a process that runs with administrator rights (elevated), as an
; all-users installation needs.
!macro running_as_admin RESULT
  UserInfo::GetAccountType
  Pop ${RESULT}
!macroend

; The installation context: the shell folders and SHCTX of the current user or of all users.
!macro apply_mode
  ${If} $all_users == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; An all-users run needs administrator rights: without them a silent run fails with
; ERROR_ELEVATION_REQUIRED, and any other starts again with them (Windows asks the user) and ends.
!macro need_admin_for_all_users ARGUMENTS
  ${If} $all_users == 1
    !insertmacro running_as_admin $0
    ${If} $0 != "Admin"
      ${If} ${Silent}
        SetErrorLevel 740
        Abort
      ${EndIf}
      ExecShell "runas" "$EXEPATH" "${ARGUMENTS}"
      Quit
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro read_mode
  !insertmacro need_admin_for_all_users "/AllUsers"
  ${If} $all_users == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\Veskaro"
  ${EndIf}
  !insertmacro apply_mode
FunctionEnd

Function ModePageShow
  ; An all-users run (started elevated by this page or with /AllUsers) has chosen already.
  ${If} $all_users == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(mode_title)" "$(mode_subtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 14u "$(mode_current_user)"
  Pop $mode_page_current_user
  ${NSD_CreateRadioButton} 0 30u 100% 14u "$(mode_all_users)"
  Pop $mode_page_all_users
  ${NSD_Check} $mode_page_current_user
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $mode_page_all_users $0
  ${If} $0 == ${BST_CHECKED}
    !insertmacro running_as_admin $0
    ${If} $0 == "Admin"
      StrCpy $all_users 1
      StrCpy $INSTDIR "$PROGRAMFILES64\Veskaro"
      !insertmacro apply_mode
    ${Else}
      ; The installer starts again with administrator rights (Windows asks the user) and
      ; goes on there; this run ends. Refused, the choice stays open.
      ClearErrors
      ExecShell "runas" "$EXEPATH" "/AllUsers"
      ${IfNot} ${Errors}
        Quit
      ${EndIf}
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Veskaro"
  SetOutPath "$INSTDIR"
  File "${FILES}\veskaro.exe"
  File "${FILES}\veskaro-cli.exe"
  !ifdef SVG
    File "${FILES}\veskaro-svg-helper.exe"
    ; fontconfig's configuration, which the helper reads from beside itself.
    SetOutPath "$INSTDIR\fonts"
    File "${FILES}\fonts\fonts.conf"
    SetOutPath "$INSTDIR\fonts\conf.d"
    File "${FILES}\fonts\conf.d\*"
    SetOutPath "$INSTDIR"
  !endif
  File "${FILES}\README.md"
  File "${FILES}\LICENSE"
  SetOutPath "$INSTDIR\third-party"
  File "${FILES}\third-party\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Veskaro.lnk" "$INSTDIR\veskaro.exe" "" "$INSTDIR\veskaro.exe" 0 \
    SW_SHOWNORMAL "" "$(shortcut_description)"

  ; "Open with": the application, its ProgID and the types it takes.
  WriteRegStr SHCTX "${APP_KEY}" "FriendlyAppName" "Veskaro"
  WriteRegStr SHCTX "${APP_KEY}\DefaultIcon" "" "$INSTDIR\veskaro.exe,0"
  WriteRegStr SHCTX "${APP_KEY}\shell\open\command" "" '"$INSTDIR\veskaro.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "$(type_name)"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\veskaro.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" \
    '"$INSTDIR\veskaro.exe" "%1"'
  !insertmacro for_each_type register_type

  ; Apps & features.
  ${If} $all_users == 1
    StrCpy $0 "/AllUsers"
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Veskaro"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\veskaro.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S $0'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1

  !insertmacro notify_shell
SectionEnd

Function un.onInit
  !insertmacro read_mode
  ; Apps & features starts the uninstaller without administrator rights.
  !insertmacro need_admin_for_all_users "/AllUsers _?=$INSTDIR"
  !insertmacro apply_mode
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Veskaro.lnk"

  !insertmacro for_each_type unregister_type
  DeleteRegKey SHCTX "${APP_KEY}"
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  !insertmacro notify_shell

  Delete "$INSTDIR\veskaro.exe"
  Delete "$INSTDIR\veskaro-cli.exe"
  Delete "$INSTDIR\veskaro-svg-helper.exe"
  Delete "$INSTDIR\fonts\conf.d\*"
  RMDir "$INSTDIR\fonts\conf.d"
  Delete "$INSTDIR\fonts\fonts.conf"
  RMDir "$INSTDIR\fonts"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\third-party\*.txt"
  RMDir "$INSTDIR\third-party"
  Delete "$INSTDIR\uninstall.exe"
  ; The folder goes only when nothing else lies in it (a user's icons, say).
  RMDir "$INSTDIR"
  ; %LOCALAPPDATA%\Programs too, when it is left empty.
  ${If} $all_users != 1
    RMDir "$LOCALAPPDATA\Programs"
  ${EndIf}
SectionEnd
