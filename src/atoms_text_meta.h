// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/atom_<type>.h).
#pragma once

#include "src/engine/atom.h"

// Text, caption, system and hint sample entries.
#include "src/atom_c608.h"
#include "src/atom_ftab.h"
#include "src/atom_href.h"
#include "src/atom_mp4s.h"
#include "src/atom_rtp.h"
#include "src/atom_text.h"
#include "src/atom_tx3g.h"

// Metadata boxes.
#include "src/atom_chpl.h"
#include "src/atom_data.h"
#include "src/atom_full.h"
#include "src/atom_ipoduuid.h"
#include "src/atom_item.h"
#include "src/atom_itmfhdlr.h"
#include "src/atom_mean.h"
#include "src/atom_name.h"
#include "src/atom_ohdr.h"
#include "src/atom_udtaelement.h"
