# The MP4 box reader: every box header form, the plain box catalogue, tables,
# descriptor lists, dumps and writing back, over arbitrary bytes, seeded with
# the MP4 fixtures and the small trees of make_mp4_tree.sh. CTest runs it for
# 25 seconds; a longer run by hand:
#   sh tests/fuzz/run_fuzzer.sh <build>/tests/fuzz_mp4reader <build>/fixtures/mp4_seeds /tmp/mp4corpus 3600
vantrel_fuzzer(mp4reader ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mp4reader.cpp 25
               ${VANTREL_FIXTURE_DIR}/mp4_seeds vantrel_mp4)
