# Each module is one library built from every source below src/<name>/.
# It links the module before it in the chain (and so every module below),
# so adding a file never needs a change here.
set(TOBRINEL_LAST_MODULE "")
set(TOBRINEL_WARNINGS -Wall -Wextra)

# Under Ninja, AUTOMOC reruns only when a file it already knows changes, so a
# header added later (a merge, a new class) is never moc'ed and the link fails
# with "undefined reference to vtable". When the target's list of sources
# changes, the run's stamp is removed so that it runs again.
function(tobrinel_autogen_tracks_sources target)
    set(list_file ${CMAKE_BINARY_DIR}/autogen-sources/${target}.txt)
    list(SORT ARGN)
    string(JOIN "\n" content ${ARGN})
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE ${list_file} "${content}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

function(tobrinel_module name)
    cmake_parse_arguments(ARG "" "" "QT" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp
        ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
    set(target tobrinel_${name})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(sources)
        file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
        add_library(${target} STATIC ${sources} ${headers})
        tobrinel_autogen_tracks_sources(${target} ${sources} ${headers})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_compile_options(${target} PRIVATE ${TOBRINEL_WARNINGS})
        target_link_libraries(${target} PUBLIC ${ARG_QT} Threads::Threads)
        if(TOBRINEL_LAST_MODULE)
            target_link_libraries(${target} PUBLIC ${TOBRINEL_LAST_MODULE})
        endif()
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${target} INTERFACE ${ARG_QT} Threads::Threads)
        if(TOBRINEL_LAST_MODULE)
            target_link_libraries(${target} INTERFACE ${TOBRINEL_LAST_MODULE})
        endif()
    endif()
    set(TOBRINEL_LAST_MODULE ${target} PARENT_SCOPE)
    set_property(GLOBAL APPEND PROPERTY TOBRINEL_MODULES ${name})
endfunction()
