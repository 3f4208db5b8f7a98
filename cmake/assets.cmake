# Everything the executable embeds, made in the build tree at build time:
#   the page build (Vite) -> the document, the script bundle, the style sheet, the two SVGs;
#   the two mobility animations, the eye exercise's chime, the Windows installer and the icons
#   (scripts in tools/);
#   the embedder, which compresses them and writes the source of the brelmora_assets library.
# Included from frontend/CMakeLists.txt, so the custom commands and their consumer share one
# directory.

set(BRELMORA_PYTHON /usr/bin/python3 CACHE FILEPATH "Python used by the build-time generators")
find_program(BRELMORA_NPM npm)
if(NOT BRELMORA_NPM)
  message(FATAL_ERROR "npm not found: run scripts/setup (nodejs, npm)")
endif()
find_program(BRELMORA_RSVG rsvg-convert)
find_program(BRELMORA_CONVERT convert)
find_program(BRELMORA_MAKENSIS makensis)
find_program(BRELMORA_LAME lame)
foreach(tool BRELMORA_RSVG BRELMORA_CONVERT BRELMORA_MAKENSIS BRELMORA_LAME)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} not found: run scripts/setup (librsvg2-bin, imagemagick, nsis, lame)")
  endif()
endforeach()

set(BRELMORA_GEN ${CMAKE_BINARY_DIR}/generated/assets)
set(BRELMORA_ICON_DIR ${CMAKE_BINARY_DIR}/icons CACHE INTERNAL "Icons made from icons/brelmora.svg")
set(BRELMORA_PAGES_DIR ${CMAKE_BINARY_DIR}/frontend-dist)
set(BRELMORA_FRONTEND ${PROJECT_SOURCE_DIR}/frontend)
if(NOT EXISTS ${BRELMORA_FRONTEND}/node_modules)
  message(FATAL_ERROR "frontend/node_modules not found: run scripts/setup (npm ci)")
endif()
set(BRELMORA_TOOLS ${PROJECT_SOURCE_DIR}/tools)

# --- icons ---
set(BRELMORA_ICON_FILES
    ${BRELMORA_ICON_DIR}/32x32.png ${BRELMORA_ICON_DIR}/48x48.png ${BRELMORA_ICON_DIR}/128x128.png
    ${BRELMORA_ICON_DIR}/128x128@2x.png ${BRELMORA_ICON_DIR}/icon.icns
    ${BRELMORA_ICON_DIR}/icon.ico ${BRELMORA_ICON_DIR}/tray.png
    ${BRELMORA_ICON_DIR}/window_icon.rgba)
add_custom_command(
  OUTPUT ${BRELMORA_ICON_FILES}
  COMMAND ${BRELMORA_PYTHON} ${BRELMORA_TOOLS}/icons/make_icons.py
          ${PROJECT_SOURCE_DIR}/icons/brelmora.svg ${BRELMORA_ICON_DIR}
  DEPENDS ${BRELMORA_TOOLS}/icons/make_icons.py ${PROJECT_SOURCE_DIR}/icons/brelmora.svg
  COMMENT "Making the icons from icons/brelmora.svg"
  VERBATIM)
# Built by default so that cmake --install finds them.
add_custom_target(brelmora_icons ALL DEPENDS ${BRELMORA_ICON_FILES})

# --- animations ---
set(BRELMORA_ANIMATIONS ${BRELMORA_GEN}/animations/mobility-exercise.gif
                        ${BRELMORA_GEN}/animations/mobility-exerciseold.gif)
add_custom_command(
  OUTPUT ${BRELMORA_ANIMATIONS}
  COMMAND ${BRELMORA_PYTHON} ${BRELMORA_TOOLS}/animations/make_animations.py
          ${BRELMORA_GEN}/animations
  DEPENDS ${BRELMORA_TOOLS}/animations/make_animations.py
  COMMENT "Drawing the mobility animations"
  VERBATIM)

# --- the eye exercise's end-of-step chime ---
set(BRELMORA_CHIME ${BRELMORA_GEN}/sounds/notification.mp3)
add_custom_command(
  OUTPUT ${BRELMORA_CHIME}
  COMMAND ${BRELMORA_PYTHON} ${BRELMORA_TOOLS}/sounds/make_chime.py ${BRELMORA_CHIME}
          --lame ${BRELMORA_LAME}
  DEPENDS ${BRELMORA_TOOLS}/sounds/make_chime.py
  COMMENT "Making the chime of the eye exercise"
  VERBATIM)

# --- installer ---
set(BRELMORA_INSTALLER ${BRELMORA_GEN}/installer/ambra-warden_0.1.0_x64-setup.exe)
add_custom_command(
  OUTPUT ${BRELMORA_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRELMORA_GEN}/installer
  COMMAND ${BRELMORA_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DOUTFILE=${BRELMORA_INSTALLER}
          -DREADME=${BRELMORA_TOOLS}/installer/LISEZMOI.txt
          ${BRELMORA_TOOLS}/installer/installer.nsi
  DEPENDS ${BRELMORA_TOOLS}/installer/installer.nsi ${BRELMORA_TOOLS}/installer/LISEZMOI.txt
  COMMENT "Building the Windows installer with makensis"
  VERBATIM)

# --- page build ---
file(GLOB_RECURSE BRELMORA_PAGE_SOURCES CONFIGURE_DEPENDS
     ${BRELMORA_FRONTEND}/src/* ${BRELMORA_FRONTEND}/public/*)
file(GLOB BRELMORA_PAGE_CONFIG CONFIGURE_DEPENDS
     ${BRELMORA_FRONTEND}/index.html ${BRELMORA_FRONTEND}/package.json
     ${BRELMORA_FRONTEND}/package-lock.json ${BRELMORA_FRONTEND}/*.config.*
     ${BRELMORA_FRONTEND}/tsconfig*.json)
set(BRELMORA_PAGES_STAMP ${CMAKE_BINARY_DIR}/generated/frontend-dist.stamp)
add_custom_command(
  OUTPUT ${BRELMORA_PAGES_STAMP}
  COMMAND ${BRELMORA_TOOLS}/build_pages.sh ${BRELMORA_FRONTEND} ${BRELMORA_PAGES_DIR}
          ${BRELMORA_ACCOUNT_SERVICE_BASE}
  COMMAND ${CMAKE_COMMAND} -E touch ${BRELMORA_PAGES_STAMP}
  DEPENDS ${BRELMORA_PAGE_SOURCES} ${BRELMORA_PAGE_CONFIG} ${BRELMORA_TOOLS}/build_pages.sh
  COMMENT "Building the pages (Vite)"
  VERBATIM)

# --- the embedded table ---
set(BRELMORA_ASSETS_SOURCE ${BRELMORA_GEN}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${BRELMORA_ASSETS_SOURCE}
  COMMAND brelmora_asset_embedder --out ${BRELMORA_ASSETS_SOURCE} --blobs ${BRELMORA_GEN}/blobs
          --tree ${BRELMORA_PAGES_DIR}
          --require /index.html --require /brelmora.svg --require /logo.svg
          --file /assets/mobility-exercise.gif=${BRELMORA_GEN}/animations/mobility-exercise.gif
          --file /assets/mobility-exerciseold.gif=${BRELMORA_GEN}/animations/mobility-exerciseold.gif
          --file /notification.mp3=${BRELMORA_CHIME}
          --file /downloads/ambra-warden_0.1.0_x64-setup.exe=${BRELMORA_INSTALLER}
          --tray-png ${BRELMORA_ICON_DIR}/tray.png
          --window-rgba ${BRELMORA_ICON_DIR}/window_icon.rgba
  DEPENDS brelmora_asset_embedder ${BRELMORA_PAGES_STAMP} ${BRELMORA_ANIMATIONS}
          ${BRELMORA_CHIME} ${BRELMORA_INSTALLER} ${BRELMORA_ICON_DIR}/tray.png ${BRELMORA_ICON_DIR}/window_icon.rgba
  COMMENT "Compressing and embedding the front-end files"
  VERBATIM)

add_library(brelmora_assets STATIC ${BRELMORA_ASSETS_SOURCE})
target_link_libraries(brelmora_assets PUBLIC brelmora_shell_assets PRIVATE brelmora_warnings)
