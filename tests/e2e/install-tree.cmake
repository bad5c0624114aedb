# cmake -DBUILD_DIR=DIR -DCMAKE_INSTALL_PREFIX=PREFIX -P install-tree.cmake
#
# Installs the build tree DIR into PREFIX as `cmake --install DIR --prefix PREFIX` does, but leaves
# out the list of installed files that cmake --install writes into DIR: a test writes only inside
# its own folder, and the build tree it tests may not be writable at all.
if(NOT BUILD_DIR OR NOT CMAKE_INSTALL_PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=DIR -DCMAKE_INSTALL_PREFIX=PREFIX -P install-tree.cmake")
endif()
file(READ "${BUILD_DIR}/cmake_install.cmake" rules)
# The top folder's script ends with the manifest: its name is chosen, then the file written.
string(FIND "${rules}" "\nif(CMAKE_INSTALL_COMPONENT)\n" manifest REVERSE)
string(FIND "${rules}" "install_manifest" named REVERSE)
if(manifest EQUAL -1 OR named LESS manifest)
  message(FATAL_ERROR "${BUILD_DIR}/cmake_install.cmake does not end with the install manifest as expected")
endif()
string(SUBSTRING "${rules}" 0 ${manifest} rules)
cmake_language(EVAL CODE "${rules}")
