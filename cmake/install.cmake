# cmake --install: the program in bin, its desktop entry, and its icon in the hicolor theme under
# the application identifier (the name the desktop entry and the notifications refer to).
set(BRELMORA_APP_ID com.dromvale.brelmora)

if(TARGET brelmora)
  install(TARGETS brelmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(BRELMORA_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/${BRELMORA_APP_ID}.desktop)
file(CONFIGURE OUTPUT ${BRELMORA_DESKTOP_ENTRY} @ONLY CONTENT "[Desktop Entry]
Type=Application
Name=Brelmora
Comment=Rappels de pauses bien-être
Exec=brelmora
Icon=@BRELMORA_APP_ID@
Terminal=false
Categories=Utility;
")
install(FILES ${BRELMORA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons are made at build time (cmake/assets.cmake); 256 x 256 is the double-density 128.
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${BRELMORA_ICON_DIR}/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${BRELMORA_APP_ID}.png)
endforeach()
