# What follows the box reader, through the C interface only: tracks and their
# queries, every sample read and looked up by time, edits, chapters, tags,
# generic items and RTP hint samples, over arbitrary bytes, seeded with the
# box reader's seeds (the MP4 fixtures and the small movies of
# make_mp4_seeds.sh). CTest runs it for 25 seconds; a longer run by hand:
#   sh tests/fuzz/run_fuzzer.sh <build>/tests/fuzz_mp4file <build>/fixtures/mp4_seeds /tmp/mp4filecorpus 3600
vantrel_fuzzer(mp4file ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mp4file.cpp 25
               ${VANTREL_FIXTURE_DIR}/mp4_seeds vantrel_mp4)
