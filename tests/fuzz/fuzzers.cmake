# libFuzzer targets: vantrel_fuzzer(<name> <source> <seconds> <seed-dir> <libraries>...)
# Each reads its seeds from the generated fixtures.
file(GLOB VANTREL_FUZZ_LISTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cmake)
list(REMOVE_ITEM VANTREL_FUZZ_LISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzzers.cmake)
foreach(list_file IN LISTS VANTREL_FUZZ_LISTS)
    include(${list_file})
endforeach()
