# MPEG-4 descriptors, OD commands and QoS qualifiers over arbitrary bytes:
# read, dumped, searched by path, written back and read again; seeded with the
# payloads of the esds and iods boxes of make_mp4_descriptors.sh.
vantrel_fuzzer(descriptors ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/descriptors_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/descriptor_seeds vantrel_mp4)
