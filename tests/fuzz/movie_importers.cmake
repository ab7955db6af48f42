# The QuickTime importer (its movie layer's own box reading above the
# library's) and the transport-stream importer (its asset and reader over
# libavformat), each over arbitrary bytes written to a file: tracks, codec
# records, the demux thread's samples and the edits of cleanUp. Seeded with
# the small movies and streams of make_mov_ts.sh. A longer run by hand:
#   sh tests/fuzz/run_fuzzer.sh <build>/tests/fuzz_quicktime <build>/fixtures/qt_seeds /tmp/qtcorpus 3600
vantrel_fuzzer(quicktime ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/quicktime_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/qt_seeds vantrel_importers)
vantrel_fuzzer(mpegts ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mpegts_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/ts_seeds vantrel_importers)
