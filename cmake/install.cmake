# cmake --install: the supervising parent in bin and the program under libexec, where the parent
# looks for it; the desktop entry; and the icon in the hicolor theme under the application
# identifier (the name the desktop entry and the notifications refer to).
set(BRELMORA_APP_ID com.dromvale.brelmora)

install(TARGETS brelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS brelmora-app RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/brelmora)

# Exec and TryExec name the installed program by its full path, so the entry works where the
# prefix is not on PATH. The path is only known when installing (cmake --install --prefix), so
# the entry is written then. StartupWMClass is the class of the program's X11 windows, and the
# entry's file name their Wayland app_id (both set by the GTK back end). The actions are the
# tray menu's entries, for desktops without a tray: each reaches the running instance through
# the second-start hand-over.
set(BRELMORA_DESKTOP_TEMPLATE ${CMAKE_BINARY_DIR}/${BRELMORA_APP_ID}.desktop.in)
file(WRITE ${BRELMORA_DESKTOP_TEMPLATE} "[Desktop Entry]
Type=Application
Name=Brelmora
Comment=Rappels de pauses bien-être
TryExec=@BRELMORA_EXEC@
Exec=@BRELMORA_EXEC@
Icon=${BRELMORA_APP_ID}
Terminal=false
Categories=Utility;
StartupWMClass=Brelmora
Actions=show;test-prompt;quit;

[Desktop Action show]
Name=Afficher l'app
Exec=@BRELMORA_EXEC@ --action=show

[Desktop Action test-prompt]
Name=Tester Prompt
Exec=@BRELMORA_EXEC@ --action=test_notification

[Desktop Action quit]
Name=Quitter
Exec=@BRELMORA_EXEC@ --action=quit
")
install(CODE "
  set(BRELMORA_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brelmora\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${BRELMORA_APP_ID}.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${BRELMORA_DESKTOP_TEMPLATE}\" \"\${entry}\" @ONLY)
")

# The icons are made at build time (cmake/assets.cmake); 256 x 256 is the double-density 128.
foreach(pair "32x32.png;32x32" "48x48.png;48x48" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${BRELMORA_ICON_DIR}/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${BRELMORA_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/brelmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BRELMORA_APP_ID}.svg)
