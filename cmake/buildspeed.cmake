# What keeps a build from nothing short: sources compiled in batches, and the
# library headers every file includes parsed once per target.
#
# Batches are our own files rather than CMake's UNITY_BUILD: CMake includes
# each member by its absolute path, so the compiler cache misses for the same
# sources checked out in another folder (a CI clone, a second worktree). Ours
# include members by a path relative to the batch file, and the build folder
# lies at the same place in every checkout.
option(TOBRINEL_UNITY "Compile each target's sources in batches" ON)
option(TOBRINEL_PCH "Precompile the library headers each target uses" ON)
set(TOBRINEL_UNITY_BATCH 8 CACHE STRING "Sources in one batch")

# Sources that cannot share a batch (a file whose macros or names leak into
# the next); named by their path below the top folder.
set(TOBRINEL_UNITY_ALONE "" CACHE INTERNAL "")

# Compiles `target`'s .cpp sources in batches of TOBRINEL_UNITY_BATCH. The
# members stay in the target (AUTOMOC still reads them) as header-only files.
function(tobrinel_unity target)
    if(NOT TOBRINEL_UNITY)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(members "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        file(RELATIVE_PATH below_top "${PROJECT_SOURCE_DIR}" "${source}")
        if(below_top IN_LIST TOBRINEL_UNITY_ALONE)
            continue()
        endif()
        list(APPEND members "${source}")
    endforeach()
    list(LENGTH members count)
    if(count LESS 2)
        return()
    endif()
    list(SORT members)

    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
    set(batch "")
    set(index 0)
    set(batches "")
    foreach(source IN LISTS members)
        list(APPEND batch "${source}")
        list(LENGTH batch n)
        if(n EQUAL TOBRINEL_UNITY_BATCH)
            _tobrinel_write_batch("${dir}" ${index} "${batch}")
            list(APPEND batches "${dir}/batch_${index}.cpp")
            math(EXPR index "${index} + 1")
            set(batch "")
        endif()
    endforeach()
    if(batch)
        _tobrinel_write_batch("${dir}" ${index} "${batch}")
        list(APPEND batches "${dir}/batch_${index}.cpp")
    endif()
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    # To the compiler the members are headers of the batch, and a type of a
    # member's anonymous namespace used in a class of that member would be
    # reported as leaking out of its file.
    set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    target_sources(${target} PRIVATE ${batches})
endfunction()

function(_tobrinel_write_batch dir index members)
    set(text "// Made by the build: these sources compiled as one.\n")
    foreach(source IN LISTS members)
        file(RELATIVE_PATH relative "${dir}" "${source}")
        string(APPEND text "#include \"${relative}\"\n")
    endforeach()
    set(file "${dir}/batch_${index}.cpp")
    set(old "")
    if(EXISTS "${file}")
        file(READ "${file}" old)
    endif()
    # Written only when it changes, so that an unchanged batch is not built again.
    if(NOT old STREQUAL text)
        file(WRITE "${file}" "${text}")
    endif()
endfunction()

# The headers of Qt, QCoro, the C++ library and the test frameworks that most
# files include, by level. A target's list is its level's and every level
# below it.
set(TOBRINEL_PCH_CORE
    <algorithm> <array> <cmath> <cstdint> <functional> <memory> <optional> <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QUuid>)
set(TOBRINEL_PCH_QCORO <qcoro/qcorotask.h>)
set(TOBRINEL_PCH_GUI
    <QColor> <QFontMetricsF> <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent> <QPainter>
    <QPainterPath> <QRectF> <QScreen> <QTransform> <QWindow>)
set(TOBRINEL_PCH_WIDGETS
    <QAbstractButton> <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QVBoxLayout> <QWidget>)
set(TOBRINEL_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <QSignalSpy> <QTest>)

# Precompiles `target`'s headers for its level (CORE, GUI, WIDGETS or TEST),
# or takes those of `REUSE_FROM` (a target of the same flags).
function(tobrinel_pch target)
    cmake_parse_arguments(ARG "QCORO" "LEVEL;REUSE_FROM" "" ${ARGN})
    if(NOT TOBRINEL_PCH)
        return()
    endif()
    if(ARG_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
        return()
    endif()
    set(headers ${TOBRINEL_PCH_CORE})
    if(ARG_QCORO)
        list(APPEND headers ${TOBRINEL_PCH_QCORO})
    endif()
    if(ARG_LEVEL MATCHES "^(GUI|WIDGETS|TEST)$")
        list(APPEND headers ${TOBRINEL_PCH_GUI})
    endif()
    if(ARG_LEVEL MATCHES "^(WIDGETS|TEST)$")
        list(APPEND headers ${TOBRINEL_PCH_WIDGETS})
    endif()
    if(ARG_LEVEL STREQUAL "TEST")
        list(APPEND headers ${TOBRINEL_PCH_TEST})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
