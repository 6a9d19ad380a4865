# The Debian packages that `make package` makes (cpack --preset package), one per install component:
#   repository-test     (program) the test window, repository-check, mods-crypt, generate-mods and
#                       their man pages;
#   librepository-dev   (dev) the static library, its public headers, the CMake package and
#                       repository.pc.
# `apt-get install ./<package>.deb` on Debian 12 brings everything each needs: dpkg-shlibdeps names
# the shared libraries the programs link, and the rest is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME repository-test)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Repository Test developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME repository-test)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
# A description's first line is the package's summary.
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "mod repository catalogue test window and maintainers' tools
repository-test shows the catalogues of mod repositories in one window.
repository-check tells a repository's maintainers what the client makes of
their documents and thumbnails; mods-crypt encrypts and decrypts mods
documents; generate-mods writes generated mods documents.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# Qt loads its window system plugin at run time, and https:// addresses are verified against the
# system's trust store: neither is a linked library.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "qt6-qpa-plugins, ca-certificates")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME librepository-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "mod repository catalogue module (static library and headers)
The catalogue module that a mod manager builds in. For CMake,
find_package(repository CONFIG) gives the target repository::repository;
pkg-config knows it as repository.")
# What the static library links, and pkg-config, through which repository.pc names it.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libssl-dev, libpng-dev, libjpeg62-turbo-dev | libjpeg-dev, libicu-dev, zlib1g-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "cmake, g++")

include(CPack)
