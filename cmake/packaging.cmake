# How the client installs on Linux, and its Debian package. `cmake --install` lays out what a
# package does: the host, the app library and vamu-awg in one private folder (the host looks for
# its helpers beside itself), a command in bin, the menu entry, the icon in the hicolor theme and
# the polkit action for pkexec's relaunch. `cpack` (or the `package` target) makes the .deb.
include_guard(GLOBAL)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# The package installs under /usr, where polkit reads its actions; the polkit action and the
# maintainer scripts name the host's folder by that full path. A plain `cmake --install` lays out
# the same tree under its prefix, /usr unless another was chosen.
set(VAMU_PACKAGE_PREFIX /usr)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX ${VAMU_PACKAGE_PREFIX} CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
set(VAMU_INSTALL_DIR lib/vamunet)
set(VAMU_INSTALL_FULL_DIR ${VAMU_PACKAGE_PREFIX}/${VAMU_INSTALL_DIR})
set(VAMU_HOST_INSTALLED ${VAMU_INSTALL_FULL_DIR}/Vamunet-Windows-Preview)
set(VAMU_DEB_VERSION ${PROJECT_VERSION}-1)
set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(staged ${PROJECT_BINARY_DIR}/packaging)

set_target_properties(Vamunet-Windows-Preview PROPERTIES INSTALL_RPATH "$ORIGIN")
# The relaunch runs the packaged host through pkexec by this path, so the action applies.
target_compile_definitions(vamu_host PUBLIC VAMU_PACKAGED_HOST="${VAMU_HOST_INSTALLED}")
# The host runs as root and vamu-awg set-group-id: resolve every symbol at load time so the
# relocation tables can be read-only from the start.
foreach(shipped Vamunet-Windows-Preview app vamu-awg)
    if(TARGET ${shipped})
        target_link_options(${shipped} PRIVATE -Wl,-z,now)
    endif()
endforeach()
install(TARGETS Vamunet-Windows-Preview RUNTIME DESTINATION ${VAMU_INSTALL_DIR})
install(TARGETS app LIBRARY DESTINATION ${VAMU_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(TARGET vamu-awg)
    install(TARGETS vamu-awg RUNTIME DESTINATION ${VAMU_INSTALL_DIR})
endif()
file(MAKE_DIRECTORY ${staged})
file(CREATE_LINK ../${VAMU_INSTALL_DIR}/Vamunet-Windows-Preview ${staged}/vamunet SYMBOLIC)
install(FILES ${staged}/vamunet DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${packaging}/vamunet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS VAMU_ICON_SIZES)
    install(FILES ${VAMU_ICON_PNG_DIR}/${size}/vamunet.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${VAMU_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${packaging}/com.vamunet.client.policy.in ${staged}/com.vamunet.client.policy @ONLY)
install(FILES ${staged}/com.vamunet.client.policy DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# Debian wants the manual page and the changelog compressed without a name or time stamp.
configure_file(${packaging}/changelog.in ${staged}/changelog.Debian @ONLY)
foreach(pair "${packaging}/vamunet.1=vamunet.1.gz" "${staged}/changelog.Debian=changelog.Debian.gz")
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${staged}/${target}
        COMMAND gzip -9nc ${source} > ${staged}/${target}
        DEPENDS ${source})
    list(APPEND compressed ${staged}/${target})
endforeach()
add_custom_target(vamu_package_docs ALL DEPENDS ${compressed})
install(FILES ${staged}/vamunet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright ${packaging}/README.Debian ${staged}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vamunet)

# The Debian package. Its maintainer scripts create the group vamunet and give vamu-awg to it
# (root-owned, set-group-id, 2750), and take both back on purge.
foreach(script postinst postrm)
    configure_file(${packaging}/${script}.in ${staged}/${script} @ONLY)
endforeach()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vamunet)
set(CPACK_PACKAGE_VENDOR Vamunet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vamunet <support@vamunet.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${VAMU_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line is the summary; CPack indents the rest as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VPN client for the Vamunet service
Vamunet connects this computer to the Vamunet VPN service: pick a server or
take the fastest, connect, and the client keeps the tunnel up, reconnecting on
trouble. Its kill switch keeps other programs off the network while the tunnel
is being set up again.

The tunnel engines vamu-core and vamu-xray are installed separately.")
# Libraries come from what the programs link; the rest is loaded at run time: QML modules, the
# display plugins, pkexec for the relaunch, and curl and ping for the link checks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, \
qml6-module-qtqml-workerscript, qt6-qpa-plugins, pkexec | policykit-1, curl, iputils-ping, passwd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${staged}/postinst ${staged}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package built, checked, installed into a throwaway root and its kill switch raised there.
if(VAMU_TESTS AND TARGET vamu-awg)
    set(host_tests ${PROJECT_SOURCE_DIR}/host/facilities/linux/tests)
    add_executable(vamu_installed_guard_test ${PROJECT_SOURCE_DIR}/packaging/tests/installed_guard_test.cpp
                   ${host_tests}/netns.cpp ${host_tests}/peer_servers.cpp)
    target_link_libraries(vamu_installed_guard_test PRIVATE vamu_host GTest::gtest_main)
    vamu_warnings(vamu_installed_guard_test)
    add_test(NAME linux_package COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/package_test.sh
             ${PROJECT_BINARY_DIR} $<TARGET_FILE:vamu_installed_guard_test>)
    # cpack's dependency scan of the sanitizer build and lintian take minutes on a 2-core
    # machine that runs other tests beside them.
    set_tests_properties(linux_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
