# Shared helpers for the project's CMake files.

# vantrel_sources(<out-var> <dir>...): every C/C++ source below the given folders.
function(vantrel_sources out)
    set(all)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             ${dir}/*.cpp ${dir}/*.cc ${dir}/*.c)
        list(APPEND all ${found})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# vantrel_include_root(<target> <folder> [PUBLIC_HEADERS <header>...]): the
# layer in <folder> names its headers from the repository root
# ("framework/model/KRFile.h") without handing the whole root to its users,
# who could then include any folder of the tree ("src/engine/file.h") and
# build. The build tree gets an include folder holding <folder> alone, as a
# link to the source folder, and <target> makes it public. With
# PUBLIC_HEADERS only those headers (paths below <folder>) are linked into
# the public include folder, and the whole folder stays the target's private
# one, for its own sources.
function(vantrel_include_root target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PUBLIC_HEADERS")
    set(roots ${CMAKE_BINARY_DIR}/include-roots)
    file(MAKE_DIRECTORY ${roots}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${roots}/${folder}/${folder} SYMBOLIC)
    if(NOT arg_PUBLIC_HEADERS)
        target_include_directories(${target} PUBLIC ${roots}/${folder})
        return()
    endif()
    # A folder of links to single headers, never a link itself: removing it
    # leaves the sources alone.
    set(public ${roots}/${folder}-public)
    file(REMOVE_RECURSE ${public})
    foreach(header IN LISTS arg_PUBLIC_HEADERS)
        get_filename_component(at ${public}/${folder}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${at})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${public}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${public} PRIVATE ${roots}/${folder})
endfunction()
