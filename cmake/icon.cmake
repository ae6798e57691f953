# The application icon, rendered at build time from one picture: the PNG sizes of the hicolor
# theme for Linux and a multi-size vamunet.ico for the Windows executable, window and tray.
#
#   VAMU_ICON_SVG      the source picture
#   VAMU_ICON_ICO      the generated .ico (a file in the build tree)
#   VAMU_ICON_PNG_DIR  folder holding <size>/vamunet.png for every size in VAMU_ICON_SIZES
#   vamu_icon          the target that makes them; depend on it before using either
include_guard(GLOBAL)

find_program(VAMU_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VAMU_ICOTOOL icotool REQUIRED)

set(VAMU_ICON_SVG ${PROJECT_SOURCE_DIR}/app/assets/icon/vamunet.svg)
set(VAMU_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VAMU_ICON_PNG_DIR ${PROJECT_BINARY_DIR}/icon)
set(VAMU_ICON_ICO ${VAMU_ICON_PNG_DIR}/vamunet.ico)

set(icon_pngs "")
foreach(size IN LISTS VAMU_ICON_SIZES)
    set(png ${VAMU_ICON_PNG_DIR}/${size}/vamunet.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VAMU_ICON_PNG_DIR}/${size}
        COMMAND ${VAMU_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VAMU_ICON_SVG}
        DEPENDS ${VAMU_ICON_SVG} VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()

# The sizes Windows asks for in the title bar, tray, taskbar and Explorer; 256 is stored as PNG,
# the others as bitmaps, which every Windows version reads.
set(ico_args "")
foreach(size 16 24 32 48 64)
    list(APPEND ico_args ${VAMU_ICON_PNG_DIR}/${size}/vamunet.png)
endforeach()
add_custom_command(OUTPUT ${VAMU_ICON_ICO}
    COMMAND ${VAMU_ICOTOOL} --create --output=${VAMU_ICON_ICO} ${ico_args}
            --raw=${VAMU_ICON_PNG_DIR}/256/vamunet.png
    DEPENDS ${icon_pngs} VERBATIM)

add_custom_target(vamu_icon ALL DEPENDS ${icon_pngs} ${VAMU_ICON_ICO})
