# Run by `cmake --install`: fills a template with the prefix the files are installed under (which
# --prefix may change after configuring) and installs the result.
#   OSTREL_TEMPLATE     the template (@VAR@ placeholders)
#   OSTREL_TARGET_NAME  the installed file's name
#   OSTREL_TARGET_DIR   its folder, relative to the prefix
set(OSTREL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(OSTREL_MODULE_DIR "${CMAKE_INSTALL_PREFIX}/${OSTREL_INSTALL_MODULE_DIR}")
set(OSTREL_DATA_DIR "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}")
set(filled "${OSTREL_CONFIGURED_DIR}/${OSTREL_TARGET_NAME}")
configure_file("${OSTREL_TEMPLATE}" "${filled}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${OSTREL_TARGET_DIR}" TYPE FILE FILES "${filled}")
