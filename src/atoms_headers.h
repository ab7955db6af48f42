// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/atom_<type>.h).
//
// The movie, track and media headers with the small boxes around them, and
// the sample table boxes that need code of their own.
#pragma once

#include "src/engine/atom.h"

#include "src/atom_dref.h"
#include "src/atom_elst.h"
#include "src/atom_free.h"
#include "src/atom_ftyp.h"
#include "src/atom_gmin.h"
#include "src/atom_hdlr.h"
#include "src/atom_hinf.h"
#include "src/atom_hnti.h"
#include "src/atom_mdat.h"
#include "src/atom_mdhd.h"
#include "src/atom_mvhd.h"
#include "src/atom_nmhd.h"
#include "src/atom_sdp.h"
#include "src/atom_sdtp.h"
#include "src/atom_stbl.h"
#include "src/atom_stdp.h"
#include "src/atom_stsc.h"
#include "src/atom_stsd.h"
#include "src/atom_stsz.h"
#include "src/atom_stz2.h"
#include "src/atom_tkhd.h"
#include "src/atom_treftype.h"
#include "src/atom_udta.h"
#include "src/atom_url.h"
#include "src/atom_urn.h"
#include "src/atom_vmhd.h"
