# Helpers shared by every target of the project.

# The headers almost every file includes; precompiled once per target.
set(KELVO_PCH
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QJsonDocument>
  <QtCore/QObject> <QtCore/QDateTime> <QtCore/QLocale> <QtGui/QColor>
  <coroutine> <functional> <memory> <optional> <string> <vector> <map>)

# The include root of a source folder: a folder of the build tree holding one
# link, named like the source folder, to it. Code includes "folder/File.h";
# with only the roots of a library and of what it links on its path, an
# include from a folder above it does not compile.
function(kelvo_include_root dir out)
  get_filename_component(folder ${dir} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# kelvo_library(name SOURCES ... DEPS ...): one static library per source
# folder; it sees its own folder and those of the libraries in DEPS (and what
# they link in turn), nothing else of src/.
function(kelvo_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  kelvo_include_root(${CMAKE_CURRENT_SOURCE_DIR} root)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
  target_precompile_headers(${name} PRIVATE ${KELVO_PCH})
  # The fuzz targets need coverage of the libraries they drive, not only of
  # their own small entry points.
  if(KELVO_FUZZ AND KELVO_SANITIZE)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# kelvo_test(name SOURCES ... DEPS ...): one GoogleTest program, each case its own CTest test.
# WIDGETS runs it inside a QApplication (menus, the tray).
function(kelvo_test name)
  cmake_parse_arguments(K "WIDGETS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  # The app is a widgets application (the tray menu, the file dialog), and
  # the platform layer links Qt Widgets, so QtTest's helpers take qApp for a
  # QApplication: every test program runs inside one, as the app does.
  target_link_libraries(${name} PRIVATE kelvo_testmain_widgets kelvo_testsupport ${K_DEPS})
  target_precompile_headers(${name} PRIVATE ${KELVO_PCH} <gtest/gtest.h>)
  # Where tests leave the pictures they draw, for people to look at.
  target_compile_definitions(${name} PRIVATE KELVO_TEST_OUT="${CMAKE_BINARY_DIR}/test-out")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    # One variable only: the discovered tests take a property value up to its
    # first semicolon (the test entry sets the rest itself).
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
