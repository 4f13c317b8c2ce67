# Precompiled headers for the test programs. Their sources spend most of
# their compile time parsing the same headers (GoogleTest, jsoncpp, the
# standard library, Qt for the client's suites); each set is compiled once
# and every program of its kind reuses it.
#
# GCC silently parses the headers again when a precompiled header was made
# with other code-generation flags (-fPIE against -fPIC, sanitizers), so
# each set is made for a small program of its own that links what the
# programs link and is never run. Only headers from outside the source tree
# go in, so a test that forgets to include one of our headers still fails to
# build. ZORVANE_PCH=OFF builds without them.
option(ZORVANE_PCH "Precompile the headers the test programs share" ON)

set(ZORVANE_STD_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdlib> <cstring>
  <fstream> <functional> <list> <map> <memory> <mutex> <set> <sstream> <string>
  <thread> <utility> <vector>)

set(ZORVANE_TEST_PCH_HEADERS <gtest/gtest.h> <json/json.h> ${ZORVANE_STD_PCH_HEADERS})

set(ZORVANE_QT_TEST_PCH_HEADERS <gtest/gtest.h> ${ZORVANE_STD_PCH_HEADERS}
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QHBoxLayout> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QLabel> <QLineEdit> <QList> <QMap> <QPainter>
  <QPointer> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
  <QVBoxLayout> <QWidget>)

# zorvane_add_pch(<donor> HEADERS <headers...> LIBS <libs...>)
#   The program <donor>, built only as the reused programs need it, whose
#   precompiled header holds HEADERS, compiled with the flags LIBS give.
function(zorvane_add_pch donor)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  if(NOT ZORVANE_PCH OR TARGET ${donor})
    return()
  endif()
  add_executable(${donor} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch_donor.cc)
  target_link_libraries(${donor} PRIVATE ${ARG_LIBS})
  set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_precompile_headers(${donor} PRIVATE ${ARG_HEADERS})
endfunction()

# zorvane_reuse_pch(<target> <donor>)
#   <target> compiles with the precompiled header of <donor>.
function(zorvane_reuse_pch target donor)
  if(ZORVANE_PCH AND TARGET ${donor})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
