# Install rules for the files beside the program: the manual page pkgkiln(8)
# and the bash completion.  Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../man/pkgkiln.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../completion/pkgkiln
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
