// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/box/atom_<type>.h).
//
// The movie, track and media headers with the small boxes around them, and
// the sample table boxes that need code of their own.
#pragma once

#include "src/engine/atom.h"

#include "src/box/atom_dref.h"
#include "src/box/atom_elst.h"
#include "src/box/atom_free.h"
#include "src/box/atom_ftyp.h"
#include "src/box/atom_gmin.h"
#include "src/box/atom_hdlr.h"
#include "src/box/atom_hinf.h"
#include "src/box/atom_hnti.h"
#include "src/box/atom_mdat.h"
#include "src/box/atom_mdhd.h"
#include "src/box/atom_mvhd.h"
#include "src/box/atom_nmhd.h"
#include "src/box/atom_sdp.h"
#include "src/box/atom_sdtp.h"
#include "src/box/atom_stbl.h"
#include "src/box/atom_stdp.h"
#include "src/box/atom_stsc.h"
#include "src/box/atom_stsd.h"
#include "src/box/atom_stsz.h"
#include "src/box/atom_stz2.h"
#include "src/box/atom_tkhd.h"
#include "src/box/atom_treftype.h"
#include "src/box/atom_udta.h"
#include "src/box/atom_url.h"
#include "src/box/atom_urn.h"
#include "src/box/atom_vmhd.h"
