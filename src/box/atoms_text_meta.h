// Umbrella header of one family of box classes: includes the header of every
// class of the family (src/box/atom_<type>.h).
#pragma once

#include "src/engine/atom.h"

// Text, caption, system and hint sample entries.
#include "src/box/atom_c608.h"
#include "src/box/atom_ftab.h"
#include "src/box/atom_href.h"
#include "src/box/atom_mp4s.h"
#include "src/box/atom_rtp.h"
#include "src/box/atom_text.h"
#include "src/box/atom_tx3g.h"

// Metadata boxes.
#include "src/box/atom_chpl.h"
#include "src/box/atom_data.h"
#include "src/box/atom_full.h"
#include "src/box/atom_ipoduuid.h"
#include "src/box/atom_item.h"
#include "src/box/atom_itmfhdlr.h"
#include "src/box/atom_mean.h"
#include "src/box/atom_name.h"
#include "src/box/atom_ohdr.h"
#include "src/box/atom_udtaelement.h"
