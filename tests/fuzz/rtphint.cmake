# The RTP hint sample reader over arbitrary bytes: one hint sample read
# through the memory buffer, its packets assembled, dumped, written back and
# read again; seeded with the hint samples of make_mp4_textmeta.sh.
vantrel_fuzzer(rtphint ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/rtphint_fuzz.cpp 20
               ${VANTREL_FIXTURE_DIR}/rtphint_seeds vantrel_mp4)
