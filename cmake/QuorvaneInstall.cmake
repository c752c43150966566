# Installs like a desktop application: the app (as "quorvane"), the console program with its
# manual page, the desktop entry, the icon in the hicolor sizes, the AppStream metainfo and the
# fonts' licences; and a Debian package whose dependencies dpkg-shlibdeps reads from the binaries.
include(GNUInstallDirs)

set(QUORVANE_APP_ID com.vantorel_audio.Quorvane)
set(QUORVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(PROGRAMS $<TARGET_FILE:Quorvane> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorvane)
install(TARGETS quorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The console program's manual page, made from its --help and --version at build time (as Debian
# expects of every installed program), compressed as Debian packages keep manual pages.
find_program(QUORVANE_HELP2MAN help2man REQUIRED)
set(QUORVANE_CLI_MANUAL ${PROJECT_BINARY_DIR}/quorvane-cli.1)
add_custom_command(OUTPUT ${QUORVANE_CLI_MANUAL}.gz
    COMMAND ${QUORVANE_HELP2MAN} --no-info --section 1
            --name "measure the round-trip latency of an audio interface through a loop-back"
            --output ${QUORVANE_CLI_MANUAL} $<TARGET_FILE:quorvane-cli>
    COMMAND gzip -9nf ${QUORVANE_CLI_MANUAL}
    DEPENDS quorvane-cli
    COMMENT "Manual page of quorvane-cli from its --help"
    VERBATIM)
add_custom_target(quorvane_cli_manual ALL DEPENDS ${QUORVANE_CLI_MANUAL}.gz)
install(FILES ${QUORVANE_CLI_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${QUORVANE_PACKAGING_DIR}/${QUORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The release date in the metainfo is the day of the build's configuration.
string(TIMESTAMP QUORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${QUORVANE_PACKAGING_DIR}/${QUORVANE_APP_ID}.metainfo.xml
               ${PROJECT_BINARY_DIR}/${QUORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${QUORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${QUORVANE_PACKAGING_DIR}/icons/hicolor/${size}x${size}/apps/${QUORVANE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/resources/OpenSans-OFL.txt ${PROJECT_SOURCE_DIR}/resources/RussoOne-OFL.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane/fonts)

# Debian package: cpack -G DEB
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantorel Audio")
set(CPACK_PACKAGE_CONTACT "Vantorel Audio <support@vantorel-audio.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Round-trip latency meter for audio interfaces")
set(CPACK_PACKAGE_DESCRIPTION "Quorvane plays a pattern of half-sine pulses on the outputs of an audio interface, records its inputs through a loop-back connection and reports the round-trip latency beside the latency the driver reports. The console program quorvane-cli measures from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vantorel-audio.com)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework loads these at run time (dlopen), so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_STRIP_FILES ON)
include(CPack)
