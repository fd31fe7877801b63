# What is installed, and the packages made of it: a Debian package of the
# installed files (cpack -G DEB in the build folder) and, with KOBAL.COM,
# the FreeDOS package KOBAL.ZIP (built with everything else).

# The day of this version, in the packages' metadata.
set(KOBAL_RELEASE_DATE 2026-12-23)

include(GNUInstallDirs)
install(TARGETS kobal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page and the changelog compressed as Debian keeps them; -n leaves
# the name and time out of the file, so the same text gives the same bytes.
find_program(KOBAL_GZIP gzip REQUIRED)
set(KOBAL_MAN_PAGE ${CMAKE_BINARY_DIR}/kobal.1.gz)
set(KOBAL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
foreach(pair "docs/kobal.1;${KOBAL_MAN_PAGE}" "packaging/debian/changelog;${KOBAL_CHANGELOG}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${KOBAL_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/${source} > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
endforeach()
add_custom_target(kobal_compressed_docs ALL DEPENDS ${KOBAL_MAN_PAGE} ${KOBAL_CHANGELOG})
install(FILES ${KOBAL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md ${KOBAL_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES packaging/debian/kobal.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kobal)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
if(KOBAL_DOS)
  # For a DOS machine or emulator; the native program does not use it.
  install(FILES ${KOBAL_DOS_DIR}/KOBAL.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/kobal)
endif()

# KOBAL.ZIP: APPINFO\KOBAL.LSM, BIN\KOBAL.COM and the user's guide and
# licence as DOS text files in DOC\KOBAL.
if(KOBAL_DOS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(KOBAL_LSM ${CMAKE_BINARY_DIR}/freedos/KOBAL.LSM)
    configure_file(packaging/freedos/kobal.lsm.in ${KOBAL_LSM} @ONLY)
    set(KOBAL_ZIP_SCRIPT ${CMAKE_SOURCE_DIR}/packaging/freedos/make_zip.py)
    set(KOBAL_ZIP_TEXTS ${CMAKE_SOURCE_DIR}/docs/dos-guide.txt ${CMAKE_SOURCE_DIR}/LICENSE ${KOBAL_LSM})
    # KOBAL.COM is remade with the program's ELF file, on which DEPENDS
    # dos_KOBAL puts the archive.
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/KOBAL.ZIP
      COMMAND Python3::Interpreter ${KOBAL_ZIP_SCRIPT} ${CMAKE_BINARY_DIR}/KOBAL.ZIP
              ${KOBAL_RELEASE_DATE} ${KOBAL_DOS_DIR}/KOBAL.COM ${KOBAL_ZIP_TEXTS}
      DEPENDS dos_KOBAL ${KOBAL_ZIP_SCRIPT} ${KOBAL_ZIP_TEXTS}
      VERBATIM)
    add_custom_target(freedos_package ALL DEPENDS ${CMAKE_BINARY_DIR}/KOBAL.ZIP)
  else()
    message(STATUS "KOBAL.ZIP is left out: it is made with python3")
  endif()
endif()

set(CPACK_PACKAGE_NAME kobal)
set(CPACK_PACKAGE_VERSION ${KOBAL_VERSION})
set(CPACK_PACKAGE_VENDOR "the KOBAL authors")
set(CPACK_PACKAGE_CONTACT "the KOBAL authors <kobal@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "free space of the drives, in colour, as a DOS utility shows it")
# One line of the control file per line here (at most 80 columns).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kobal prints one coloured row per drive with its free space, used space,\n"
  "size, the share that is free, the cluster size and the date and name of its\n"
  "volume label, closed by a total line, exactly as its DOS build KOBAL.COM\n"
  "does on MS-DOS.\n"
  "\n"
  "The native program runs the DOS program's code on a simulated PC whose\n"
  "drives are the host's file systems, or a DOS machine described in a TOML\n"
  "file. KOBAL.COM is installed under /usr/share/kobal for DOS machines and\n"
  "emulators.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
