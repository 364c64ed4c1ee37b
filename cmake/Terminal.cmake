# The terminal front of the native dialog runtime (src/platform/posix/terminal_front/)
# draws with ncurses: linked into the plug-in and into the library the tests use.
# Only the native build includes this: Windows draws its own dialogs.
pkg_check_modules(NCURSES REQUIRED IMPORTED_TARGET ncurses)
target_link_libraries(vrlobjects PUBLIC PkgConfig::NCURSES)
target_link_libraries(vrlcore PUBLIC PkgConfig::NCURSES)
target_link_libraries(vrlMPEG PRIVATE PkgConfig::NCURSES)
