# The importers above the Matroska parser and the MP4 library, each over
# arbitrary bytes written to a file: the tracks, tags and chapters they list,
# their codec records, every track read by the demux thread and the edits of
# cleanUp. Seeded with the small files of make_matroska.sh and the small
# movies of make_mp4_seeds.sh. A longer run by hand:
#   sh tests/fuzz/run_fuzzer.sh <build>/tests/fuzz_mkv_importer <build>/fixtures/matroska_seeds /tmp/mkvcorpus 3600
vantrel_fuzzer(mkv_importer ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mkv_importer_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/matroska_seeds vantrel_importers)
vantrel_fuzzer(mp4_importer ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mp4_importer_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/mp4_seeds vantrel_importers)
