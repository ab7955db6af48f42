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
