# Run by `cmake --install` (and cpack) for each program: its desktop entry and manual page,
# which name the absolute folders of the prefix chosen at install time. install/CMakeLists.txt
# sets PROGRAM, NAME, COMMENT, CATEGORIES, VERSION, SEEALSO and the FR_ folders first.
#
# Each is written beside this install script, then installed by file(INSTALL), which gives it and
# any folder it makes the modes of an installed file (0644, folders 0755) whatever the umask: one
# written in place would keep its template's mode and make its folders by the umask. The
# written copy is named for the destination, so installs into two prefixes at once keep apart,
# and it is removed once installed.
set(BINDIR "${CMAKE_INSTALL_PREFIX}/${FR_BINDIR}")
set(DATADIR "${CMAKE_INSTALL_PREFIX}/${FR_DATADIR}/formprograms/${PROGRAM}")
string(MD5 written "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(written "${FR_STAGE}/${PROGRAM}-${written}")

configure_file("${FR_TEMPLATES}/desktop.in" "${written}.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FR_DATADIR}/applications" TYPE FILE
     RENAME "${PROGRAM}.desktop" FILES "${written}.desktop")
file(REMOVE "${written}.desktop")

# Said as the installed folder has it: some programs read no pictures.
file(GLOB_RECURSE pictures LIST_DIRECTORIES false "$ENV{DESTDIR}${DATADIR}/*")
if(pictures)
    set(FILES "It reads its pictures from the current folder; its desktop entry starts it in\n${DATADIR}, which holds them.")
else()
    set(FILES "It reads no files; its desktop entry starts it in ${DATADIR}.")
endif()
configure_file("${FR_TEMPLATES}/manpage.in" "${written}.1" @ONLY)
execute_process(COMMAND gzip -9nf "${written}.1" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${FR_MANDIR}/man1" TYPE FILE
     RENAME "${PROGRAM}.1.gz" FILES "${written}.1.gz")
file(REMOVE "${written}.1.gz")
